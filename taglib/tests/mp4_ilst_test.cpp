// The MP4 module: the box walk, item rules and inspection over hand-built
// boxes and items, and edits of M4A files made by ffmpeg and tagged by
// mutagen, read back by mutagen and ffprobe with the audio unchanged.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "id3_tool_fixture.h"
#include "media_entry_host.h"
#include "memory_stream.h"
#include "mp4/box_walk.h"
#include "mp4/ilst_codec.h"
#include "mp4/ilst_inspection.h"
#include "mp4/item_rules.h"
#include "reply_capture.h"
#include "zarn/tagsmith_media.h"

namespace {

namespace fs = std::filesystem;
using namespace tagsmith::ilst;
using tagsmith::Bytes;
using tagsmith::media::CallerStream;
using tagsmith::structured::Value;
using tagsmith::testing::errorOf;
using tagsmith::testing::outputLine;
using tagsmith::testing::process;
using tagsmith::testing::kPython;
using tagsmith::testing::MemoryStream;

// The length word includes its own eight header bytes, so empty content gives a box of size 8.
// Only four bytes are written for it, which keeps content below 4 GiB; the 64-bit size form is
// built by hand in the one case that needs it.
Bytes box(const std::string& type, const Bytes& content) {
    Bytes out;
    append_be(out, 8 + content.size(), 4);
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Parts are copied, never moved out, so shared boxes such as kTitle can go into several files, or
// twice into the same one.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Literals may hold NUL bytes.
template <size_t N>
Bytes text(const char (&s)[N]) {
    // The length comes from the array type, not from a search for a terminator, and N - 1 drops
    // only the NUL the compiler appends. text("\0\0\0\1free") therefore yields eight bytes.
    return Bytes(s, s + N - 1);
}

// The payload sits behind two four-byte words, type code first and locale second, so a data box is
// 16 bytes longer than its payload: "Song" makes 20 bytes, and 28 once kTitle wraps it in its item
// box.
Bytes data(uint32_t code, const Bytes& payload, uint32_t locale = 0) {
    Bytes content;
    append_be(content, code, 4);
    append_be(content, locale, 4);
    return box("data", cat({content, payload}));
}

// Unlike the plain containers, this one carries a four-byte version word before its children. A
// walker that skipped only the eight header bytes would read that word as the size of the first
// child.
Bytes meta(const Bytes& children, uint32_t version = 0) {
    Bytes head;
    append_be(head, version, 4);
    return box("meta", cat({head, children}));
}

// ftyp, moov/udta/meta/ilst with the items, then a media data box that one
// stco (or co64) entry points into.
Bytes movie(const Bytes& ilstContent, bool wideOffsets = false) {
    // Twelve content bytes make a box of 20, so the movie box starts at offset 20.
    const Bytes ftyp = box("ftyp", text("M4A \0\0\0\0M4A "));
    const Bytes hdlr = box("hdlr", cat({Bytes(8, 0), text("mdirappl"), Bytes(9, 0)}));
    // Takes the chunk offset as a parameter because the file has to be laid out twice: once to
    // measure the movie box, once with the real value. The result has the same length for any
    // offset, since the table entry has a fixed width of four or eight bytes.
    auto build = [&](uint32_t offset) {
        Bytes table;
        append_be(table, 0, 4);
        append_be(table, 1, 4);
        append_be(table, offset, wideOffsets ? 8 : 4);
        // The track comes before udta, so a growing ilst leaves the offset table where it is and
        // moves only what follows the movie box, namely the media data that the table points to.
        const Bytes trak = box("trak", box("mdia", box("minf", box("stbl", box(wideOffsets ? "co64" : "stco", table)))));
        return box("moov", cat({trak, box("udta", meta(cat({hdlr, box("ilst", ilstContent)})))}));
    };
    // The first audio byte lies behind ftyp, the movie box and the eight header bytes of mdat.
    // Measuring with offset 0 is valid because the final offset does not change the size of the
    // movie box.
    const uint32_t audioAt = static_cast<uint32_t>(ftyp.size() + build(0).size() + 8);
    return cat({ftyp, build(audioAt), box("mdat", text("AUDIO-BYTES"))});
}

// Status and flags are kept side by side because a failed walk still leaves usable flags: a second
// ilst or a short data header is an error, yet ilst_found is already true by then.
struct Walked {
    tagsmith::Status status = tagsmith::Done{};
    Mp4WalkFlags flags;
};

// Runs the box walk alone, without decoding items, over the range from 0 to the end of the buffer.
// Host and stream live only for this call, so the result carries nothing that points back to them.
Walked walk(const Bytes& bytes) {
    MemoryStream host;
    host.data = bytes;
    CallerStream stream(&MemoryStream::call, &host, false);
    uint64_t headers = 0;
    Walked result;
    result.status = read_ilst(stream, 0, bytes.size(), 0, headers, result.flags);
    return result;
}

// Loads the items afresh from the stored bytes, so edit tests check what was written and not what
// the reply claims. A failed load is recorded without stopping the test, and the empty list
// returned then trips the size assertion of the caller.
Mp4Items itemsOf(const Bytes& file) {
    MemoryStream host;
    host.data = file;
    CallerStream stream(&MemoryStream::call, &host, false);
    auto items = load_items(stream);
    EXPECT_TRUE(items.ok()) << (items.ok() ? "" : items.error());
    return items.ok() ? *items : Mp4Items{};
}

// A 1x1 PNG.
const std::string kPng = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// The name is split into two literals because a hex escape takes in every hex digit after it.
// "\xA9" followed directly by "ART" would swallow the A, and the split form is used for the other
// such names too.
const Bytes kTitle = box("\xA9" "nam", data(1, text("Song")));

// An empty error text in a case means the walk must succeed. The found flag is compared on
// failures as well, which pins down whether the walk had reached an ilst before it gave up.
TEST(Mp4BoxWalk, ChecksEveryBoxAgainstItsParent) {
    const Bytes ilst = box("ilst", kTitle);
    Bytes sizeZero = box("moov", box("udta", meta(ilst)));
    // The whole box is 64 bytes long (ilst 36, meta 48, udta 56, moov 64), so its upper three size
    // bytes are zero already and clearing the last one makes the size 0.
    sizeZero[3] = 0;  // runs to the end of the file
    // A 32-bit size of 1 announces a 64-bit size behind the type, which makes the header 16 bytes
    // long.
    Bytes largeEight = text("\0\0\0\1free");
    largeEight.resize(16, 0);
    // The 64-bit size is now 8, less than the 16 bytes of header it belongs to. Accepting it would
    // put the end of the box inside its own header.
    largeEight[15] = 8;
    struct Case {
        const char* name;
        Bytes file;
        const char* error;
        bool found;
    };
    // In the depth case the ilst has four containers above it, one more than in the usual chain of
    // moov, udta and meta, and the walk succeeds without finding it. A declared size of 4 is
    // smaller than a header and shares the message for boxes that reach past their parent. The
    // truncation cases stop one byte short or less than a full header: seven bytes where eight are
    // needed, three where four are.
    const Case cases[] = {
        {"usual chain", box("moov", box("udta", meta(ilst))), "", true},
        {"meta right in moov", box("moov", meta(ilst)), "", true},
        {"ilst at the top", ilst, "", true},
        {"no ilst", box("moov", box("udta", box("free", {}))), "", false},
        {"size 0 at the top", sizeZero, "", true},
        {"below depth 3 not entered", box("moov", box("udta", box("udta", box("moov", ilst)))), "", false},
        {"two ilst", box("moov", cat({meta(ilst), box("udta", meta(ilst))})), "MP4 requires one ilst of at most 16 MiB", true},
        {"stray bytes at the end", cat({box("moov", {}), text("abc")}), "MP4 box bounds exceeded or truncated header", false},
        {"stray bytes in a parent", box("moov", text("1234567")), "MP4 box bounds exceeded or truncated header", false},
        {"size 4", text("\0\0\0\4free"), "MP4 box extends outside its parent", false},
        {"largesize 8", largeEight, "MP4 box extends outside its parent", false},
        {"short meta", box("moov", box("meta", text("ab"))), "Truncated MP4 metadata container", false},
        {"short data", box("ilst", box("\xA9" "nam", box("data", text("1234567")))), "Truncated MP4 data header", true},
        {"short mean", box("ilst", box("----", box("mean", text("abc")))), "Truncated MP4 freeform header", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked result = walk(c.file);
        EXPECT_EQ(result.status.ok() ? "" : result.status.error(), c.error);
        EXPECT_EQ(result.flags.ilst_found, c.found);
    }
}

// The walk still succeeds for such data; it only raises a flag. That flag is what lets a file be
// inspected while changes to it are refused, since writing the items back would lose the detail.
TEST(Mp4BoxWalk, FlagsDataItsCodecCannotReproduce) {
    // Wraps the items in the usual chain and demands a successful walk first, so a flag is not
    // confused with the outcome of a structural error.
    auto flagged = [](const Bytes& items, uint32_t metaVersion = 0) {
        const Walked result = walk(box("moov", box("udta", meta(box("ilst", items), metaVersion))));
        EXPECT_TRUE(result.status.ok());
        return result.flags.unmodeled_data;
    };
    EXPECT_FALSE(flagged(kTitle));
    // Only the locale word differs from kTitle. Text, type code and structure are the same.
    EXPECT_TRUE(flagged(box("\xA9" "nam", data(1, text("Song"), 0x656E0000))));
    // The low bytes still say type 1, but the top byte of the type word is set. Masking it off
    // would decode the text correctly and lose the byte on writing.
    EXPECT_TRUE(flagged(box("\xA9" "nam", data(0x01000001, text("Song")))));
    // An item may hold a second child next to its data box. The decoded values have no place for
    // it, so it counts as data that cannot be reproduced.
    EXPECT_TRUE(flagged(box("\xA9" "nam", cat({data(1, text("Song")), box("itif", text("1234"))}))));
    // Here the version word in front of the namespace is 1 instead of 0, while the name and the
    // value are ordinary.
    EXPECT_TRUE(flagged(box("----", cat({box("mean", text("\0\0\0\1com.x")), box("name", text("\0\0\0\0N")), data(1, text("v"))}))));
    // The items are the ones that passed unflagged above; the nonzero version word of the
    // enclosing meta box is enough.
    EXPECT_TRUE(flagged(kTitle, 1));
    // Whatever a free box inside the ilst holds, nothing is flagged.
    EXPECT_FALSE(flagged(cat({kTitle, box("free", text("junkjunkjunk"))})));
}

// The limit applies to the whole ilst box, header included, not to its content.
TEST(Mp4BoxWalk, IlstSizeLimitIsInclusive) {
    auto sized = [](uint64_t total) {
        // Two headers of eight bytes, one for ilst and one for free, are subtracted so that the
        // outer box is exactly the requested size. A free box serves as filler because its content
        // is not examined.
        Bytes padding(total - 8 - 8, 0);
        return walk(box("ilst", box("free", padding)));
    };
    // 16 MiB is 16 * 1024 * 1024 = 16777216 bytes. That size passes and a single byte more fails,
    // with the same message that two ilst boxes give.
    EXPECT_TRUE(sized(16777216).status.ok());
    EXPECT_EQ(sized(16777217).status.error(), "MP4 requires one ilst of at most 16 MiB");
}

// A plain name lands in the com.apple.iTunes namespace, while the prefixed form names its own.
// Both lead to the same kind of identity, which is why later tests can treat the two spellings of
// one name as a duplicate.
TEST(Mp4ItemRules, CustomNamesBecomeFreeformIdentities) {
    struct Case {
        const char* name;
        const char* nameSpace;
        const char* bare;
        const char* error;
    };
    // Only the first colon after the prefix separates namespace and name, so
    // "----:com.example:a:b" keeps "a:b" as its name. Reserved names are matched without regard to
    // case, in the bare form and under the iTunes namespace, yet ISRC under org.example is
    // allowed. A colon in a name without the exact four-dash prefix is refused, not taken as part
    // of a plain name.
    const Case cases[] = {
        {"RUZAZID_PROVIDER", "com.apple.iTunes", "RUZAZID_PROVIDER", ""},
        {"----:org.example:ISRC", "org.example", "ISRC", ""},
        {"----:com.example:a:b", "com.example", "a:b", ""},
        {"MOOD", "", "", "Reserved MP4 name; use its dedicated field"},
        {"mood", "", "", "Reserved MP4 name; use its dedicated field"},
        {"----:COM.APPLE.ITUNES:isrc", "", "", "Reserved MP4 name; use its dedicated field"},
        {"----:", "", "", "Use ----:namespace:name for MP4 freeform tags"},
        {"----:nocolon", "", "", "Use ----:namespace:name for MP4 freeform tags"},
        {"----::name", "", "", "MP4 namespace/name must be nonempty and have no edge spaces"},
        {"----:ns:", "", "", "MP4 namespace/name must be nonempty and have no edge spaces"},
        {"----:ns :name", "", "", "MP4 namespace/name must be nonempty and have no edge spaces"},
        {"a:b", "", "", "Use a plain name or ----:namespace:name"},
        {"---:x", "", "", "Use a plain name or ----:namespace:name"},
        {" lead", "", "", "Custom names must contain 1–128 characters without surrounding spaces or control characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto identity = parse_custom_name(c.name);
        // Comparing the text covers both outcomes at once. The assertion is fatal, so an
        // unexpected success never reaches the field checks below with a wrong identity.
        ASSERT_EQ(identity.ok() ? "" : identity.error(), c.error);
        if (!identity) continue;
        EXPECT_TRUE(identity->freeform);
        EXPECT_EQ(identity->nameSpace, c.nameSpace);
        EXPECT_EQ(identity->name, c.bare);
    }
    EXPECT_EQ(item_name_text(Mp4ItemIdentity::fourcc("\xA9" "ART")), "©ART");
    // Reservation is a rule for names a caller types. An identity built directly from MOOD is
    // still printed, because files do contain such items.
    EXPECT_EQ(item_name_text(Mp4ItemIdentity::custom("com.apple.iTunes", "MOOD")), "----:com.apple.iTunes:MOOD");
}

// Removal does not keep the order of the survivors, and this order ends up in the written file. An
// ordinary order-preserving erase would give other bytes, so the exact sequences are fixed here.
TEST(Mp4ItemRules, RemovalSwapsRemovedItemsToTheFront) {
    // Uses the code as the value too, so a merged item later shows which source each value came
    // from.
    auto item = [](const char (&code)[5]) { return Mp4Item{Mp4ItemIdentity::fourcc(code), {TextValue{code}}}; };
    auto order = [](const Mp4Items& items) {
        std::string out;
        for (const auto& i : items) out += static_cast<char>(i.identity.code[0]);
        return out;
    };
    struct Case {
        Mp4Items items;
        const char* after;
    };
    // In the first case X at index 2 swaps with A at index 0, giving X B A C; dropping the front
    // leaves B A C. With X already in front the swap changes nothing. In the last case the second
    // X swaps with A at index 1, giving X X A B, and the first two are dropped.
    const Case cases[] = {
        {{item("Aaaa"), item("Bbbb"), item("Xxxx"), item("Cccc")}, "BAC"},
        {{item("Aaaa"), item("Bbbb"), item("Xxxx")}, "BA"},
        {{item("Xxxx"), item("Aaaa"), item("Bbbb")}, "AB"},
        {{item("Xxxx"), item("Aaaa"), item("Xxxx"), item("Bbbb")}, "AB"},
    };
    // Each case is copied because the table is const and the removal edits the list in place.
    for (auto c : cases) {
        remove_items(c.items, Mp4ItemIdentity::fourcc("Xxxx"));
        EXPECT_EQ(order(c.items), c.after);
    }
    Mp4Items list{item("Aaaa"), item("Bbbb")};
    // Setting is a removal followed by an append: A leaves its first place and returns behind B,
    // even though the item existed before.
    set_item(list, Mp4ItemIdentity::fourcc("Aaaa"), {"new"});
    EXPECT_EQ(order(list), "BA");

    // Merging, unlike setting, keeps the first position of a repeated identity and adds the later
    // values behind the earlier ones. Three items become two, with "Aaaa" before "second".
    const Mp4Items merged = build_tag({item("Aaaa"), item("Bbbb"), {Mp4ItemIdentity::fourcc("Aaaa"), {TextValue{"second"}}}});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].values, (std::vector<Mp4ItemValue>{TextValue{"Aaaa"}, TextValue{"second"}}));
    EXPECT_EQ(data_type_name(13), "Jpeg");
    // A code without a name of its own keeps its number in the text, so the report stays
    // distinguishable.
    EXPECT_EQ(data_type_name(99), "Other(99)");
}

// Reading values as text can fail for two separate reasons, too many values or a value that is not
// text. UTF-16 is no such reason: it is delivered as an ordinary string.
TEST(Mp4ItemRules, TextValuesFollowTheValueListRules) {
    Mp4Item many{Mp4ItemIdentity::fourcc("\xA9" "ART"), {}};
    // 65 is the first count over the limit of 64.
    for (int i = 0; i < 65; ++i) many.values.push_back(TextValue{"v"});
    EXPECT_EQ(item_text_values(many).error(), "At most 64 values are supported");
    Mp4Item cover{Mp4ItemIdentity::fourcc("covr"), {}};
    cover.values.emplace_back(PictureValue{13, Bytes{0xFF, 0xD8}});
    EXPECT_EQ(item_text_values(cover).error(), "Atom contains non-text data; it is read only");
    Mp4Item wide{Mp4ItemIdentity::fourcc("\xA9" "nam"), {}};
    wide.values.emplace_back(Utf16TextValue{"wide"});
    EXPECT_EQ(*item_text_values(wide), std::vector<std::string>{"wide"});
}

// Exact reproduction matters because an edit rewrites the whole ilst, including items the request
// does not mention. Anything lost in decoding would vanish from them.
TEST(Mp4Codec, ReadsValuesByTypeAndWritesThemBackByteForByte) {
    // Big-endian code units without a byte order mark, two bytes for each of the two letters.
    Bytes utf16 = {0, 'h', 0, 'i'};
    const Bytes items = cat({
        kTitle, box("\xA9" "ART", cat({data(1, text("A")), data(2, utf16)})), box("tmpo", data(21, {0, 120})),
        box("trkn", data(0, {0, 0, 0, 3, 0, 12, 0, 0})), box("covr", data(14, text("PNGDATA"))),
        box("----", cat({box("mean", text("\0\0\0\0com.apple.iTunes")), box("name", text("\0\0\0\0Venue")), data(1, text("Club"))})),
        box("cnID", data(22, {0, 0, 1, 0})), box("xxxx", data(99, text("raw"))),
    });
    auto decoded = decode_items(items);
    ASSERT_TRUE(decoded.ok());
    ASSERT_EQ(decoded->size(), 8u);
    EXPECT_EQ((*decoded)[1].values[1], Mp4ItemValue(Utf16TextValue{"hi"}));
    // The second number is the stored width in bytes. 120 would fit in one byte, so without the
    // width the encoder could not know that the source used two.
    EXPECT_EQ((*decoded)[2].values[0], Mp4ItemValue(SignedValue{120, 2}));
    // 0, 0, 1, 0 is 256 in big-endian order, held in four bytes. The type code also decides
    // between signed and unsigned, and both must survive for the round trip.
    EXPECT_EQ((*decoded)[6].values[0], Mp4ItemValue(UnsignedValue{256, 4}));
    // An unknown type keeps its code together with the raw bytes, which is enough to write it back
    // untouched.
    EXPECT_EQ((*decoded)[7].values[0], Mp4ItemValue(OtherValue{99, text("raw")}));
    EXPECT_EQ(encode_ilst(*decoded), box("ilst", items));
    // Repeated identities are delivered as one item.
    auto merged = decode_items(cat({kTitle, kTitle}));
    ASSERT_TRUE(merged.ok());
    ASSERT_EQ(merged->size(), 1u);
    // Both values are kept although they are equal, so merging does not remove duplicates.
    EXPECT_EQ(merged->front().values.size(), 2u);
}

// Whether a field may be edited depends on how its item is stored, not only on the field name. A
// form the writer could not replace without losing something makes the field unsupported.
TEST(Mp4Inspection, FieldSupportFollowsTheStoredForm) {
    auto one = [](const char (&code)[5], std::vector<Mp4ItemValue> values) {
        return Mp4Items{{Mp4ItemIdentity::fourcc(code), std::move(values)}};
    };
    // The content is zero in both, so the length alone separates the cases that use them.
    const Bytes six(6, 0), eight(8, 0);
    struct Case {
        const char* name;
        Mp4Items items;
        const char* field;
        bool supported;
    };
    // Six bytes are accepted for a disc but not for a track, which needs eight. An absent item
    // counts as supported because an edit can create it, whereas publisher has no MP4 item to
    // create. A bpm may be signed or unsigned, but must be a single integer.
    const Case cases[] = {
        {"bpm, one unsigned integer", one("tmpo", {UnsignedValue{120, 2}}), "bpm", true},
        {"bpm, one signed integer", one("tmpo", {SignedValue{120, 1}}), "bpm", true},
        {"bpm, two integers", one("tmpo", {SignedValue{120}, SignedValue{121}}), "bpm", false},
        {"bpm, a text", one("tmpo", {TextValue{"120"}}), "bpm", false},
        {"disc, six bytes", one("disk", {OtherValue{0, six}}), "disc", true},
        {"disc, two pairs", one("disk", {OtherValue{0, eight}, OtherValue{0, eight}}), "disc", false},
        {"track, six bytes", one("trkn", {OtherValue{0, six}}), "track", false},
        {"track, eight bytes", one("trkn", {OtherValue{0, eight}}), "track", true},
        {"absent item", {}, "title", true},
        {"no MP4 item", {}, "publisher", false},
        {"title, UTF-16", one("\xA9" "nam", {Utf16TextValue{"x"}}), "title", true},
        {"title, an integer", one("\xA9" "nam", {SignedValue{1}}), "title", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(field_supported(c.items, c.field), c.supported);
    }
}

// With nothing stored, no item can make a field read only. The 21 writable fields are therefore
// the 22 known ones without publisher, the upper bound for what an inspection can offer.
TEST(Mp4Inspection, EmptyListIsAllWritableButPublisher) {
    auto document = inspect({});
    ASSERT_TRUE(document.ok());
    EXPECT_EQ((*document)["fields"].size(), 22u);
    EXPECT_EQ((*document)["fields"]["title"], "");
    EXPECT_EQ((*document)["multiple"]["genre"], Value::array());
    EXPECT_EQ((*document)["writableFields"].size(), 21u);
    EXPECT_EQ((*document)["multiWritableFields"].size(), 11u);
    EXPECT_EQ((*document)["reservedCustomNames"].size(), 80u);
    // A reserved name appears in both spellings, prefixed first and bare second, so a caller can
    // compare its input with either.
    EXPECT_EQ((*document)["reservedCustomNames"][0], "----:com.apple.iTunes:DISCSUBTITLE");
    EXPECT_EQ((*document)["reservedCustomNames"][1], "DISCSUBTITLE");
    std::string keys;
    // The joined keys check names and order together. The expected order is not alphabetical, so
    // the document has to keep its insertion order.
    for (const auto& [key, value] : document->items()) keys += key + ",";
    EXPECT_EQ(keys, "ok,format,tagType,fields,multiple,writableFields,multiWritableFields,customNameStyle,customNameHint,"
                    "reservedCustomNames,custom,customWritable,customMultiple,artwork,artworkWritable,raw,warnings,");
}

// Items that cannot be edited are still shown. The list mixes supported and unsupported forms so
// that fields, warnings, raw entries and custom entries can be compared for the same input.
TEST(Mp4Inspection, ReportsWhatItCannotEditAsReadOnly) {
    auto id = [](const char (&code)[5]) { return Mp4ItemIdentity::fourcc(code); };
    Mp4Item hundred{id("\xA9" "cmt"), {}};
    // A hundred values exceed the limit of 64 for an editable list, which makes comment read only
    // and also tests the cut in the raw report.
    for (int i = 0; i < 100; ++i) hundred.values.push_back(TextValue{std::to_string(i)});
    const Mp4Items items = {
        {id("\xA9" "nam"), {TextValue{""}}},
        {id("\xA9" "ART"), {TextValue{"x"}, TextValue{"y"}}},
        {id("tmpo"), {TextValue{"120"}}},
        {id("trkn"), {OtherValue{0, {0, 0, 0, 3, 0, 12}}}},
        {id("disk"), {OtherValue{0, {0, 0, 0, 1, 0, 2}}}},
        {id("covr"), {PictureValue{13, {0xFF, 0xD8, 0xFF}}}},
        hundred,
        {Mp4ItemIdentity::custom("com.apple.iTunes", "Venue"), {TextValue{"Club"}}},
        {Mp4ItemIdentity::custom("org.example", "Venue"), {TextValue{"Bar"}}},
        {Mp4ItemIdentity::custom("com.apple.iTunes", "mood"), {TextValue{"happy"}}},
    };
    auto document = inspect(items);
    ASSERT_TRUE(document.ok());
    const Value& d = *document;
    // The six-byte track is decoded for display although it is refused for editing. The equally
    // long disc value below is both shown and writable.
    EXPECT_EQ(d["fields"]["track"], "3/12");
    EXPECT_EQ(d["fields"]["disc"], "1/2");
    EXPECT_EQ(d["multiple"]["artist"], Value::array({"x", "y"}));
    // Of the 22 fields five are missing: title for its empty stored text, track for its length,
    // comment for its count, bpm for its text value, and publisher as before. That leaves 17.
    EXPECT_EQ(d["writableFields"],
              Value::array({"artist", "album", "year", "genre", "albumArtist", "composer", "conductor", "lyricist",
                            "copyright", "language", "disc", "isrc", "key", "grouping", "subtitle", "catalog", "barcode"}));
    // Warnings follow the field table, not the items: tmpo is third in the list but bpm comes
    // last. Comment gives two, the support warning before the one about multiple values.
    EXPECT_EQ(d["warnings"], Value::array({"title: unsupported/over-limit native data; read only",
                                           "artist: multiple values; use Values to retain every entry",
                                           "track: unsupported/over-limit native data; read only",
                                           "comment: unsupported/over-limit native data; read only",
                                           "comment: multiple values; use Values to retain every entry",
                                           "bpm: unsupported/over-limit native data; read only"}));
    // Raw entries, unlike warnings, follow the item order, so index 5 is the cover. Comparing the
    // dump fixes the key order too.
    EXPECT_EQ(d["raw"][5].dump(), R"({"key":"covr","values":[],"value":"[non-text]","dataTypes":["Jpeg"],)"
                                  R"("nativeValueCount":1,"readOnly":true})");
    // The values are cut at 64, while the native count still reports the 100 that are stored, so a
    // reader can tell that some are left out.
    EXPECT_EQ(d["raw"][6]["values"].size(), 64u);
    EXPECT_EQ(d["raw"][6]["nativeValueCount"], 100);
    // Three freeform items go in and two come out, because "mood" is a reserved name even in lower
    // case. Only the namespace other than com.apple.iTunes is spelled out, which keeps the two
    // Venue keys apart.
    ASSERT_EQ(d["custom"].size(), 2u);
    EXPECT_EQ(d["custom"][0]["key"], "Venue");
    EXPECT_EQ(d["custom"][1]["key"], "----:org.example:Venue");
    EXPECT_EQ(d["artwork"].size(), 1u);

    Mp4Item covers{id("covr"), {}};
    // Too many pictures fail the whole inspection instead of shortening the list, unlike the raw
    // values above.
    for (int i = 0; i < 65; ++i) covers.values.push_back(PictureValue{14, {1}});
    EXPECT_EQ(inspect({covers}).error(), "Embedded artwork exceeds 64 pictures");
}

// A number is written in one fixed form regardless of its spelling in the request. Track and disc
// take eight bytes with the number in bytes 2 and 3 and the total in bytes 4 and 5; "+7" has no
// total and stores 0 there. "03/012" is read as decimal, giving 12 and not an octal 10.
TEST(Mp4Edits, StoresNumbersInTheirNativeForms) {
    struct Case {
        const char* request;
        const char* code;
        Mp4ItemValue stored;
    };
    const Case cases[] = {
        {R"({"track":"3/12"})", "trkn", OtherValue{0, {0, 0, 0, 3, 0, 12, 0, 0}}},
        {R"({"track":"+7"})", "trkn", OtherValue{0, {0, 0, 0, 7, 0, 0, 0, 0}}},
        {R"({"track":"03/012"})", "trkn", OtherValue{0, {0, 0, 0, 3, 0, 12, 0, 0}}},
        {R"({"disc":"1/2"})", "disk", OtherValue{0, {0, 0, 0, 1, 0, 2, 0, 0}}},
        {R"({"bpm":"120"})", "tmpo", SignedValue{120, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        MemoryStream host;
        host.data = movie(kTitle);
        const std::string request = c.request;
        const Value document = process(host, &request);
        ASSERT_EQ(errorOf(document), "");
        const Mp4Items items = itemsOf(host.data);
        // The title from the source file plus the new item. The new one is last because setting an
        // item appends it.
        ASSERT_EQ(items.size(), 2u);
        // The cast turns the pointer back into the five-byte array that fourcc expects. It holds
        // only as long as the codes in the table are literals of four characters plus the
        // terminator.
        EXPECT_EQ(items.back().identity, Mp4ItemIdentity::fourcc(*reinterpret_cast<const char(*)[5]>(c.code)));
        EXPECT_EQ(items.back().values, std::vector<Mp4ItemValue>{c.stored});
    }
}

// The file is compared byte for byte after each refusal, so a request has to be checked completely
// before its first write.
TEST(Mp4Edits, RefusalsComeBeforeAnyWrite) {
    const Bytes file = movie(cat({kTitle, box("covr", data(13, {0xFF, 0xD8}))}));
    struct Case {
        std::string request;
        const char* error;
    };
    // Some cases fix which rule speaks first: "abc/4" for bpm reports the bad number, not the
    // total. Field names are case-sensitive, so "Title" is unknown. The two Venue keys differ as
    // text but parse to the same identity, which would leave it open whose values win.
    const Case cases[] = {
        {"[]", "Edits must be an object"},
        {R"({"Title":"x"})", "Unknown metadata field"},
        {R"({"__lyrics":[]})", "Unknown metadata field"},
        {R"({"title":5})", "Fields must be strings"},
        {R"({"title":"a\u0000b"})", "Invalid metadata field"},
        {R"({"__values":[]})", "__values must be an object"},
        {R"({"__custom":[]})", "__custom must be an object"},
        {R"({"publisher":"Label"})", "publisher has unsupported data; original preserved"},
        {R"({"__values":{"publisher":["Label"]}})", "Multiple-value field contains unsupported data"},
        {R"({"__values":{"year":["1999"]}})", "Unknown multiple-value field"},
        {R"({"track":"-1"})", "MP4 numeric values must be 0–65535"},
        {R"({"track":"/3"})", "MP4 numeric values must be 0–65535"},
        {R"({"track":"65536"})", "MP4 numeric values must be 0–65535"},
        {R"({"track":"3/"})", "MP4 totals must be 0–65535"},
        {R"({"track":"3/65536"})", "MP4 totals must be 0–65535"},
        {R"({"bpm":"120/4"})", "BPM cannot have a total"},
        {R"({"bpm":"abc/4"})", "MP4 numeric values must be 0–65535"},
        {R"({"__custom":{"Venue":["a"],"----:com.apple.iTunes:Venue":["b"]}})", "Duplicate MP4 custom identity"},
        {R"({"__custom":{"MOOD":["a"]}})", "Reserved MP4 name; use its dedicated field"},
        {R"({"__artwork":{}})", "Artwork must be an array"},
        {R"({"__artwork":[{"mime":"image/png","type":3,"description":"","data":")" + kPng + R"("}]})",
         "MP4 pictures have no type or description; use Other and an empty description"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        MemoryStream host;
        host.data = file;
        const std::string request = c.request;
        EXPECT_EQ(errorOf(process(host, &request)), c.error);
        EXPECT_EQ(host.data, file);
    }
    std::string many = R"({"__custom":{)";
    // The names n0 to n128 are distinct, so the request fails on its count and not on a duplicate.
    // The comma is left out before the first one, which keeps the JSON valid.
    for (int i = 0; i < 129; ++i) many += (i ? "," : "") + std::string("\"n") + std::to_string(i) + "\":[\"v\"]";
    many += "}}";
    MemoryStream host;
    host.data = file;
    EXPECT_EQ(errorOf(process(host, &many)), "At most 128 custom edits are supported");
}

// A request that repeats the stored values is compared with them first and leaves the stream
// alone. This is also why an empty publisher is accepted although a nonempty one is refused: it
// equals what the inspection shows.
TEST(Mp4Edits, UnchangedEditsWriteNothing) {
    const Bytes file = movie(cat({kTitle, box("\xA9" "gen", data(1, text("Pop")))}));
    for (const char* request : {"{}", R"({"title":"Song"})", R"({"__values":{"genre":["Pop"]}})", R"({"publisher":""})"}) {
        SCOPED_TRACE(request);
        MemoryStream host;
        host.data = file;
        const std::string edit = request;
        const Value document = process(host, &edit);
        ASSERT_EQ(errorOf(document), "");
        EXPECT_EQ(host.count(1) + host.count(4), 0u);
        // The artwork the inspection reported, sent back, is no change either.
        const std::string artwork = R"({"__artwork":)" + document["artwork"].dump() + "}";
        EXPECT_EQ(errorOf(process(host, &artwork)), "");
        // The counts run on from the first request, so this line covers both.
        EXPECT_EQ(host.count(1) + host.count(4), 0u);
    }
}

// The flag raised by the walk arrives here as sourceReadOnly. Nothing is offered as writable, but
// reading works as usual.
TEST(Mp4Edits, UnmodeledSourceIsReadOnlyButStillInspected) {
    const Bytes file = movie(box("\xA9" "nam", data(1, text("Song"), 0x656E0000)));
    MemoryStream host;
    host.data = file;
    // A null request asks for an inspection only.
    const Value inspected = process(host, nullptr);
    EXPECT_EQ(inspected["fields"]["title"], "Song");
    EXPECT_EQ(inspected["writableFields"], Value::array());
    EXPECT_EQ(inspected["artworkWritable"], false);
    EXPECT_EQ(inspected["sourceReadOnly"], true);
    // Position 0 makes this a test for how the warning starts; the rest of its wording is left
    // open.
    EXPECT_EQ(inspected["warnings"].back().get<std::string>().rfind("Localized/flagged", 0), 0u);

    // Writing back the same title needs no new ilst, so the refusal applies only when something
    // would really change.
    const std::string same = R"({"title":"Song"})";
    EXPECT_EQ(process(host, &same)["sourceReadOnly"], true);
    const std::string change = R"({"title":"Other"})";
    EXPECT_EQ(errorOf(process(host, &change)),
              "MP4 locale/flags or unmodeled child data require a preserving adapter; original retained");
    EXPECT_EQ(host.data, file);
}

TEST(Mp4Edits, GrowthMovesTheAudioAndItsChunkOffsets) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "co64" : "stco");
        MemoryStream host;
        host.data = movie(kTitle, wide);
        // The built movie has no free box to absorb the growth, so 3000 more characters have to
        // push the media data back.
        const std::string request = R"({"comment":")" + std::string(3000, 'c') + R"(","title":"New"})";
        const Value document = process(host, &request);
        ASSERT_EQ(errorOf(document), "");
        EXPECT_EQ(document["fields"]["title"], "New");
        // The one table entry still points at the media data's payload.
        const std::string all(host.data.begin(), host.data.end());
        const size_t audio = all.find("AUDIO-BYTES");
        const size_t table = all.find(wide ? "co64" : "stco");
        ASSERT_NE(audio, std::string::npos);
        // The match points at the type, so four bytes of type, four of version and four of entry
        // count lie before the entry: 12 in total. The audio position is counted from the start of
        // the file, as chunk offsets are.
        EXPECT_EQ(read_be(host.data.data() + table + 12, wide ? 8 : 4), audio);
        // Fields are set in table order, each moved to the end: title, then comment.
        const Mp4Items items = itemsOf(host.data);
        // The request names comment before title, so the order found here cannot come from the
        // request.
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items.front().values, std::vector<Mp4ItemValue>{TextValue{"New"}});
        EXPECT_EQ(items.back().identity, Mp4ItemIdentity::fourcc("\xA9" "cmt"));
    }
}

// The edit itself is valid, so the only thing that can fail is the host. Its error has to reach
// the reply instead of a document that describes the intended result.
TEST(Mp4Edits, FailedHostWritesAreReportedNeverSuccess) {
    MemoryStream host;
    host.data = movie(kTitle);
    host.writeAnswer = -1;
    const std::string request = R"({"title":"New"})";
    EXPECT_EQ(errorOf(process(host, &request)), "Caller stream operation failed or was cancelled");
}

// M4A files from ffmpeg, tagged by mutagen.
class M4aFiles : public tagsmith::testing::MediaToolFixtures {
protected:
    // Source metadata is dropped and the bitexact flags keep ffmpeg from adding its own encoder
    // text, so the tags in the file are those the test puts there. The options choose codec and
    // layout.
    fs::path make(const std::string& name, const std::string& options) {
        const fs::path path = dir_ / name;
        run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -map_metadata -1 -fflags +bitexact "
            "-flags:a +bitexact " + options + " " + path.string());
        return path;
    }

    // The expression sees the opened file as f. Several expressions separated by commas come back
    // on one line with spaces between them, which the expected strings rely on.
    std::string mutagen(const fs::path& path, const std::string& expression) {
        return mutagenRead(path, "mutagen.mp4", "mutagen.mp4.MP4", expression);
    }

    static std::string ffprobeTag(const fs::path& path, const std::string& tag) {
        return outputLine("ffprobe -v error -show_entries format_tags=" + tag + " -of default=nw=1:nk=1 " + path.string());
    }

    // The bytes are written back to disk after a refusal as well, so comparing the file afterwards
    // shows whether the host data was touched. A host can be reused, as its data is replaced at
    // the start.
    Value edit(const fs::path& path, const std::string& request, MemoryStream& host) {
        host.data = read(path);
        // This limit is below the 5000 characters of the long comments used later, so such an edit
        // cannot pass through the stream in one transfer.
        host.maxTransfer = 4099;
        Value document = process(host, &request);
        // The stream is a temporary that closes at the end of this statement. A named stream could
        // still hold unwritten bytes when mutagen or ffprobe opens the file.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(host.data.data()), static_cast<std::streamsize>(host.data.size()));
        return document;
    }

    void tag(const fs::path& path) {
        run("ffmpeg -v error -y -f lavfi -i color=red:s=8x8 -frames:v 1 " + (dir_ / "cover.png").string());
        // The doubled backslash leaves \xa9 for Python to decode. MOOD is included as a reserved
        // name that must survive edits without being listed as a custom entry.
        python("import mutagen.mp4 as m\nf = m.MP4('" + path.string() + "')\n"
               "f['\\xa9nam'] = ['Old Title']\nf['\\xa9ART'] = ['Singer', 'Partner']\nf['trkn'] = [(3, 12)]\n"
               "f['covr'] = [m.MP4Cover(open('" + (dir_ / "cover.png").string() + "', 'rb').read(), m.MP4Cover.FORMAT_PNG)]\n"
               "f['----:com.apple.iTunes:Venue'] = [b'Club']\nf['----:com.apple.iTunes:MOOD'] = [b'happy']\n"
               // Items as AtomicParsley writes them: flags, one-byte integers, dates.
               "f['aART'] = ['Band']\nf['\\xa9too'] = ['AtomicParsley']\nf['cpil'] = True\nf['pgap'] = True\n"
               "f['stik'] = [2]\nf['rtng'] = [1]\nf['purd'] = ['2020-01-01 00:00:00']\nf['tvsh'] = ['Show']\nf.save()\n");
    }
};

// With faststart the movie box lies in front of the audio, so growth has to move the audio and
// correct the offsets; the plain layout has the audio first. Decoding to the same checksum proves
// the offsets, since a wrong one would decode other bytes.
TEST_F(M4aFiles, MutagenTagsAreReadAndOurEditsReadBackWithTheAudioUntouched) {
    struct Kind {
        const char* file;
        const char* options;
    };
    const Kind kinds[] = {
        {"plain.m4a", "-c:a aac"},
        {"faststart.m4a", "-c:a aac -movflags +faststart"},
        {"alac.m4a", "-c:a alac -movflags +faststart"},
        {"book.m4b", "-c:a aac -movflags +faststart -f ipod"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.file);
        const fs::path path = make(kind.file, kind.options);
        tag(path);
        // Taken after mutagen has saved the file, so later differences can come only from our
        // edits.
        const std::string md5 = audioMd5(path);
        ASSERT_FALSE(md5.empty());

        MemoryStream host;
        const Value before = edit(path, "{}", host);
        ASSERT_EQ(errorOf(before), "");
        EXPECT_EQ(before["format"], "Mp4");
        EXPECT_EQ(before["fields"]["title"], "Old Title");
        EXPECT_EQ(before["fields"]["track"], "3/12");
        EXPECT_EQ(before["fields"]["albumArtist"], "Band");
        EXPECT_EQ(before["multiple"]["artist"], Value::array({"Singer", "Partner"}));
        // Two freeform items were written, but MOOD is reserved, so Venue alone is listed.
        ASSERT_EQ(before["custom"].size(), 1u);
        EXPECT_EQ(before["custom"][0]["key"], "Venue");
        ASSERT_EQ(before["artwork"].size(), 1u);
        EXPECT_EQ(before["artwork"][0]["mime"], "image/png");
        EXPECT_EQ(before["artwork"][0]["readOnly"], false);

        // Far more than mutagen's padding: the movie box grows and what lies behind it moves.
        const std::string request = R"({"title":"Nëw Title ♪","track":"5/9","bpm":"120","comment":")" +
                                    std::string(5000, 'x') + R"(","__custom":{"Venue":["Bar","Pub"],"RUZAZID_PROVIDER":["SF"]}})";
        const Value after = edit(path, request, host);
        ASSERT_EQ(errorOf(after), "");
        EXPECT_EQ(after["fields"]["title"], "Nëw Title ♪");
        EXPECT_EQ(after["fields"]["bpm"], "120");

        EXPECT_EQ(audioMd5(path), md5);
        EXPECT_EQ(ffprobeTag(path, "title"), "Nëw Title ♪");
        EXPECT_EQ(mutagen(path, "f['\\xa9nam'][0]"), "Nëw Title ♪");
        // The request did not mention the artist, the cover or the AtomicParsley items. They are
        // checked because the whole item list was written anew around them.
        EXPECT_EQ(mutagen(path, "f['\\xa9ART']"), "['Singer', 'Partner']");
        EXPECT_EQ(mutagen(path, "f['trkn'], f['tmpo']"), "[(5, 9)] [120]");
        EXPECT_EQ(mutagen(path, "[bytes(v) for v in f['----:com.apple.iTunes:Venue']]"), "[b'Bar', b'Pub']");
        EXPECT_EQ(mutagen(path, "bytes(f['----:com.apple.iTunes:RUZAZID_PROVIDER'][0])"), "b'SF'");
        // The length shows that the picture bytes are complete, and 14 is the type code for PNG.
        EXPECT_EQ(mutagen(path, "len(f['covr'][0]), f['covr'][0].imageformat"),
                  std::to_string(fs::file_size(dir_ / "cover.png")) + " 14");
        EXPECT_EQ(mutagen(path, "f['aART'], f['\\xa9too'], f['cpil'], f['pgap'], f['stik'], f['rtng'], f['purd'], f['tvsh']"),
                  "['Band'] ['AtomicParsley'] True True [2] [1] ['2020-01-01 00:00:00'] ['Show']");
        EXPECT_EQ(ffprobeTag(path, "album_artist"), "Band");
    }
}

// Starts from a file whose tags mutagen has deleted. The faststart layout puts the audio behind
// the movie box, so adding metadata must not break its offsets either.
TEST_F(M4aFiles, FileWithoutMetadataGetsItsContainers) {
    const fs::path path = make("bare.m4a", "-c:a alac -movflags +faststart");
    run(std::string(kPython) + " -c \"import mutagen.mp4 as m; f = m.MP4('" + path.string() + "'); f.delete()\"");
    const std::string md5 = audioMd5(path);
    MemoryStream host;
    const Value after = edit(path, R"({"title":"Fresh","artist":"Me"})", host);
    ASSERT_EQ(errorOf(after), "");
    EXPECT_EQ(audioMd5(path), md5);
    EXPECT_EQ(mutagen(path, "f['\\xa9nam'], f['\\xa9ART']"), "['Fresh'] ['Me']");
    EXPECT_EQ(ffprobeTag(path, "artist"), "Me");
}

// Fragmented files keep further positions outside the movie box, so growth is refused there
// instead of moving the fragments. An edit that fits into the space already present leaves the
// positions as they are.
TEST_F(M4aFiles, FragmentedFilesUsePaddingOrRefuseToMoveFragments) {
    const fs::path path = make("frag.m4a", "-c:a aac -movflags frag_keyframe+empty_moov");
    tag(path);
    const std::string md5 = audioMd5(path);
    MemoryStream host;
    // "Short" takes fewer bytes than the "Old Title" it replaces, so the edit needs no extra room.
    const Value fits = edit(path, R"({"title":"Short"})", host);
    ASSERT_EQ(errorOf(fits), "");
    EXPECT_EQ(audioMd5(path), md5);
    EXPECT_EQ(mutagen(path, "f['\\xa9nam'][0]"), "Short");

    // Read after the first edit, so the refusal is measured against the file that already holds
    // "Short".
    const Bytes before = read(path);
    const Value refused = edit(path, R"({"comment":")" + std::string(5000, 'x') + R"("})", host);
    EXPECT_EQ(errorOf(refused), "MP4 fragment offsets cannot be moved; original retained");
    EXPECT_EQ(read(path), before);
}

}  // namespace
