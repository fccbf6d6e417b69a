// The APEv2 module and the TAK reader: hand-built tags and TAK streams, and
// WavPack, Musepack and Monkey's Audio files made by their encoders and
// tagged by mutagen, read back by mutagen and ffprobe with the audio unchanged.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ape/ape_keys.h"
#include "ape/ape_tag.h"
#include "ape/cover_art.h"
#include "command_output.h"
#include "id3_tool_fixture.h"
#include "media/native_modules.h"
#include "memory_stream.h"
#include "reply_capture.h"
#include "tak/tak_metadata.h"
#include "zarn/tagsmith_media.h"

namespace {

namespace fs = std::filesystem;
using tagsmith::Bytes;
using tagsmith::ape::ApeItemRecord;
using tagsmith::ape::ApeTagRecord;
using tagsmith::ape::ItemKind;
using tagsmith::media::CallerStream;
using tagsmith::structured::Value;
using tagsmith::testing::outputLine;
using tagsmith::testing::kPython;
using tagsmith::testing::MemoryStream;
using tagsmith::testing::ReplyCapture;

// The length comes from the array type, so zero bytes inside the literal are kept and only the
// closing one is dropped. The TAK headers below need this.
template <size_t N>
Bytes text(const char (&s)[N]) {
    return Bytes(s, s + N - 1);
}

// Goes into the edit requests as the data of a picture.
const std::string kPng = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
// These 12 bytes are enough for the module to report image/png, as the tests below expect.
const Bytes kPngBytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};

// A value with zero bytes inside must be passed as a std::string built with its length, since a
// plain literal would end at the first zero.
ApeItemRecord item(const std::string& key, const std::string& value, ItemKind kind = ItemKind::Text, bool readOnly = false) {
    return {key, kind, Bytes(value.begin(), value.end()), readOnly};
}

// The renderer writes duplicate, reserved and one-letter keys as they are given, which the cases
// for the strict reader depend on.
Bytes tagBytes(const ApeTagRecord& tag) { return *tagsmith::ape::render_tag(tag); }

// A WavPack-looking stream: the probe is not involved, process is called with the kind.
Bytes withTag(const ApeTagRecord& tag) {
    Bytes file = text("wvpk-audio-bytes");
    const Bytes bytes = tagBytes(tag);
    file.insert(file.end(), bytes.begin(), bytes.end());
    return file;
}

// Success becomes the empty text, so a test that expects "" expects no error.
std::string errorOf(const tagsmith::Outcome<Value>& result) { return result.ok() ? "" : result.error(); }

// A null request asks for an inspection. Any other text is parsed into edits first, and malformed
// JSON throws here, failing the test before the module is reached.
tagsmith::Outcome<Value> process(MemoryStream& host, const std::string* request, const char* kind = "WavPack") {
    CallerStream stream(&MemoryStream::call, &host, request != nullptr);
    std::optional<Value> edits;
    if (request) edits = Value::parse(*request);
    return tagsmith::ape::process(stream, kind, edits ? &*edits : nullptr);
}

TEST(ApeKeys, ReservedNamesIgnoreAsciiCase) {
    using tagsmith::ape::is_reserved_custom_name;
    // The names mix lower, upper and title case on purpose, so an exact comparison would fail on
    // several of them.
    for (const char* name : {"oggs", "mp+", "album artist", "ALBUMARTIST", "cover art (fish)", "Album"})
        EXPECT_TRUE(is_reserved_custom_name(name)) << name;
    // Begins with the reserved "Album Artist", which shows that whole names are compared and not
    // beginnings.
    EXPECT_FALSE(is_reserved_custom_name("Album Artist Sort"));
    // Pins the size of the list, so adding or dropping a reserved name means changing this number
    // as well.
    EXPECT_EQ(tagsmith::ape::reserved_custom_names().size(), 115u);
}

TEST(ApeTag, RendersAndReadsBackItsItems) {
    // One item of each kind, one of them read-only, and a text of two values parted by a zero
    // byte, so that kind, flag and raw value can each be seen to survive the round trip.
    ApeTagRecord tag{{item("Title", "One"), item("Artist", std::string("a\0b", 3)), item("Blob", "xyz", ItemKind::Binary, true),
                      item("Link", "http://x", ItemKind::Locator)},
                     false};
    MemoryStream host;
    host.data = withTag(tag);
    CallerStream stream(&MemoryStream::call, &host, false);
    auto read = tagsmith::ape::read_trailing_tag(stream, host.data.size());
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_TRUE(read->found);
    // The tag starts right after the 16 audio bytes, header included.
    EXPECT_EQ(read->start, 16u);
    ASSERT_EQ(read->tag.items.size(), 4u);
    // The reader hands back the raw bytes; the zero between the two values is still there.
    EXPECT_EQ(read->tag.items[1].value, Bytes({'a', 0, 'b'}));
    EXPECT_EQ(read->tag.items[2].kind, ItemKind::Binary);
    EXPECT_TRUE(read->tag.items[2].read_only);
    EXPECT_EQ(read->tag.items[3].kind, ItemKind::Locator);
    // A tag without items renders to nothing at all, not to a header and footer around an empty
    // list. Removing the last item relies on this.
    EXPECT_EQ(tagsmith::ape::render_tag({})->size(), 0u);
}

TEST(ApeTag, StrictReaderRefusesDamagedTags) {
    struct Case {
        const char* name;
        ApeTagRecord tag;
        // Null where the tag is already bad as rendered; otherwise it patches single bytes of the
        // finished file.
        std::function<void(Bytes&)> damage;
        const char* error;
    };
    const ApeTagRecord one{{item("Title", "x")}, false};
    // The footer is the last 32 bytes, as nothing follows the tag here.
    auto footer = [](Bytes& b) { return b.size() - 32; };
    // Within the header and the footer, byte 8 begins the version, 16 the item count and 20 the
    // flags. Offset 16 + 32 + 4 is the flags of the first item, behind its 4-byte value length.
    // The count case patches header and footer alike, because a change in one alone would end in
    // the mismatch error of the case after it.
    const Case cases[] = {
        {"duplicate key", {{item("Title", "x"), item("TITLE", "y")}, false}, nullptr, "Ambiguous/truncated APEv2 item"},
        {"reserved key", {{item("Tag", "x")}, false}, nullptr, "key 'Tag' is illegal"},
        {"one-letter key", {{item("T", "x")}, false}, nullptr, "Invalid APEv2 key length"},
        {"bad utf-8", {{item("Title", "\xE9")}, false}, nullptr, "Invalid APEv2 UTF-8"},
        {"version", one, [&](Bytes& b) { b[footer(b) + 8] = 1; }, "Unsupported APEv2 footer"},
        {"flag bits", one, [&](Bytes& b) { b[footer(b) + 20] = 2; }, "Unsupported APEv2 footer"},
        {"count too small", one, [&](Bytes& b) { b[footer(b) + 16] = 0; b[16 + 16] = 0; }, "Unexpected bytes inside APEv2 span"},
        {"header differs", one, [&](Bytes& b) { b[16 + 16] = 9; }, "APEv2 header/footer mismatch"},
        {"item flags", one, [&](Bytes& b) { b[16 + 32 + 4] = 8; }, "Unsupported APEv2 item flags"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream host;
        host.data = withTag(c.tag);
        if (c.damage) c.damage(host.data);
        CallerStream stream(&MemoryStream::call, &host, false);
        auto read = tagsmith::ape::read_trailing_tag(stream, host.data.size());
        // The texts are compared whole, so a case that fails for some other reason than the
        // intended one is noticed.
        EXPECT_EQ(read.ok() ? "" : read.error(), c.error);
    }
}

TEST(ApeInspection, ReportsFieldsCustomEntriesAndWhatIsWritable) {
    MemoryStream host;
    // Each item takes another path: two values, a key in lower case, a known field in binary and
    // in locator form, a custom name, a cover key holding text, and a real cover with a
    // description before its zero byte.
    host.data = withTag({{item("Artist", std::string("x\0y", 3)), item("language", "en"), item("Title", "bin", ItemKind::Binary),
                          item("Comment", "url", ItemKind::Locator), item("Venue", "Club"), item("Cover Art (Front)", "text"),
                          item("Cover Art (Back)", std::string("desc\0", 5) + std::string(kPngBytes.begin(), kPngBytes.end()), ItemKind::Binary)},
                         false});
    auto document = process(host, nullptr);
    ASSERT_TRUE(document.ok()) << document.error();
    const Value& d = *document;
    std::string keys;
    // The value model keeps insertion order, so this also fixes the order of the report's members
    // and not just their names.
    for (const auto& [key, value] : d.items()) keys += key + ",";
    EXPECT_EQ(keys, "customNameStyle,reservedCustomNames,custom,customWritable,customMultiple,multiWritableFields,ok,format,"
                    "tagType,fields,multiple,raw,warnings,artwork,writableFields,artworkWritable,");
    EXPECT_EQ(d["format"], "WavPack");
    // A field with several values shows the first here; the full list stands under multiple.
    EXPECT_EQ(d["fields"]["artist"], "x");
    EXPECT_EQ(d["fields"]["language"], "en");
    // A binary item has no text to show, so the field is empty, while the locator below gives its
    // address as text.
    EXPECT_EQ(d["fields"]["title"], "");
    EXPECT_EQ(d["fields"]["comment"], "url");
    EXPECT_EQ(d["multiple"]["artist"], Value::array({"x", "y"}));
    EXPECT_EQ(d["warnings"], Value::array({"artist: multiple values; changing this field replaces them"}));
    EXPECT_EQ(d["writableFields"].size(), 20u);  // not title (binary) nor comment (locator)
    // Only Venue counts as custom; the fields and both cover keys are left out, even the cover
    // that holds text.
    ASSERT_EQ(d["custom"].size(), 1u);
    EXPECT_EQ(d["custom"][0].dump(), R"({"key":"Venue","value":"Club","values":["Club"],"readOnly":false})");
    // raw follows the order of the items in the tag, so index 2 is the binary Title, shown by a
    // placeholder.
    EXPECT_EQ(d["raw"][2].dump(), R"({"key":"Title","value":"[binary/locator]","readOnly":false})");
    // The front cover is a text item and gives no picture, which leaves the back cover alone.
    ASSERT_EQ(d["artwork"].size(), 1u);
    EXPECT_EQ(d["artwork"][0]["mime"], "image/png");
    // The type comes from the key: the back cover is 4, and the front cover in the edit tests is
    // 3.
    EXPECT_EQ(d["artwork"][0]["type"], 4);
    EXPECT_EQ(d["artwork"][0]["description"], "desc");
}

TEST(ApeCoverArt, UnknownBytesAreShownWhole) {
    struct Case {
        const char* name;
        std::string value;
        const char* mime;
        const char* description;
        bool readOnly;
    };
    const std::string png(kPngBytes.begin(), kPngBytes.end());
    // With a known picture signature after the zero byte, only the description is lost when it is
    // not UTF-8. Without the signature or the zero byte, mime and description both stay empty,
    // even for the first case, whose "d" looks like a description. All three are read-only.
    const Case cases[] = {
        {"unknown signature", std::string("d\0", 2) + "ABCDEFGHIJ", "", "", true},
        {"no zero byte", "ABCDEFGHIJ", "", "", true},
        {"Latin-1 description", std::string("\xE9\0", 2) + png, "image/png", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = tagsmith::ape::cover_art_key(item("Cover Art (Front)", c.value, ItemKind::Binary));
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->record["mime"], c.mime);
        EXPECT_EQ(picture->record["description"], c.description);
        EXPECT_EQ(picture->record["readOnly"], c.readOnly);
    }
    // The key alone does not make a picture; the item must be binary as well.
    EXPECT_FALSE(tagsmith::ape::cover_art_key(item("Cover Art (Front)", "text")).has_value());
}

TEST(ApeEdits, RefusalsComeBeforeAnyWrite) {
    // Title is there to be edited and the binary Blob to be refused as a custom text.
    const Bytes file = withTag({{item("Title", "Old"), item("Blob", "b", ItemKind::Binary)}, false});
    auto entry = [](int type) {
        return R"({"mime":"image/png","type":)" + std::to_string(type) + R"(,"description":"","data":")" + kPng + R"("})";
    };
    std::string many = "[";
    // All 22 entries have type 0, so they also break the rule of one picture per type. The
    // expected error shows that the number of pictures is checked first.
    for (int i = 0; i < 22; ++i) many += (i ? "," : "") + entry(0);
    many += "]";
    struct Case {
        std::string request;
        const char* error;
    };
    const Case cases[] = {
        {"[]", "Edits must be an object"},
        {R"({"Title":"x"})", "Unknown metadata field"},
        {R"({"__values":null})", "__values must be an object"},
        {R"({"__values":{"year":["1999"]}})", "Multiple-value editing unavailable for this field"},
        {R"({"__values":{"nope":["x"]}})", "Unknown multiple-value field"},
        {R"({"title":"a\u0000b"})", "Invalid metadata field"},
        {R"({"title":1})", "Fields must be strings"},
        {R"({"__custom":{"Mood":["x"]}})", "Duplicate/reserved custom name; use its dedicated field"},
        {R"({"__custom":{"Venue":["x"],"VENUE":["y"]}})", "Duplicate/reserved custom name; use its dedicated field"},
        {R"({"__custom":{"X":["x"]}})", "item key has an invalid length (< 2 || > 255)"},
        {R"({"__custom":{"Blob":[]}})", "Custom item is read-only or non-text"},
        {R"({"__artwork":{}})", "Artwork must be an array"},
        {R"({"__artwork":)" + many + "}", "APE permits one picture per type (21 types)"},
        {R"({"__artwork":[)" + entry(3) + "," + entry(3) + "]}", "APE permits only one picture of each type"},
        {R"({"__artwork":[)" + entry(21) + "]}", "Invalid picture type"},
        {R"({"__artwork":[)" + entry(-1) + "]}", "Invalid picture type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        MemoryStream host;
        host.data = file;
        EXPECT_EQ(errorOf(process(host, &c.request)), c.error);
        // Compares every byte of the file, so a refusal that came after a partial write would
        // show.
        EXPECT_EQ(host.data, file);
    }
}

TEST(ApeEdits, ReadOnlyTagTakesBackItsOwnValuesWithoutWriting) {
    // The true marks the whole tag, not one item, and the checks below show that it makes both the
    // fields and the custom entry read-only.
    const Bytes file = withTag({{item("Title", "Old"), item("Venue", std::string("a\0b", 3))}, true});
    MemoryStream host;
    host.data = file;
    auto inspected = process(host, nullptr);
    ASSERT_TRUE(inspected.ok());
    EXPECT_EQ((*inspected)["writableFields"], Value::array());
    EXPECT_EQ((*inspected)["custom"][0]["readOnly"], true);
    // What the inspection showed, sent back, is no edit.
    const std::string echo = R"({"title":"Old","__custom":{"Venue":["a","b"]},"__artwork":[]})";
    EXPECT_EQ(errorOf(process(host, &echo)), "");
    EXPECT_EQ(host.count(1) + host.count(4), 0u);
    // The same field as in the echo, now with another value: the comparison with the stored value
    // is what makes the difference.
    const std::string change = R"({"title":"New"})";
    EXPECT_EQ(errorOf(process(host, &change)), "title is read-only");
    const std::string custom = R"({"__custom":{"Venue":["c"]}})";
    EXPECT_EQ(errorOf(process(host, &custom)), "Custom item is read-only or non-text");
    EXPECT_EQ(host.data, file);
}

TEST(ApeEdits, EditedItemsMoveToTheEndAndTheTagKeepsItsPlace) {
    MemoryStream host;
    // The key LANGUAGE is in upper case, so the edit of language has to find it whatever its case
    // and must not add a second item.
    host.data = withTag({{item("Title", "Old"), item("LANGUAGE", "de"), item("Venue", "Club")}, false});
    // A 128-byte block that begins with TAG is enough to be taken for an ID3v1 tail.
    host.data.insert(host.data.end(), 128, 0);
    std::copy_n("TAG", 3, host.data.end() - 128);
    const std::string request = R"({"title":"New","language":"en","__values":{"artist":["A","B"]},"__custom":{"Venue":[]},)"
                                R"("__artwork":[{"mime":"image/png","type":3,"description":"front","data":")" + kPng + R"("}]})";
    auto document = process(host, &request);
    ASSERT_TRUE(document.ok()) << document.error();
    std::string order;
    for (const auto& entry : (*document)["raw"]) order += entry["key"].get<std::string>() + ",";
    // Artist precedes language although the request names language first, so the order is the
    // module's and not the request's. LANGUAGE has been replaced by an item with the key language,
    // and Venue, given an empty list, is gone.
    EXPECT_EQ(order, "Title,Artist,language,Cover Art (Front),");
    EXPECT_EQ((*document)["artwork"][0]["description"], "front");
    // The ID3v1 tail stays at the end, behind the new tag.
    EXPECT_EQ(std::string(host.data.end() - 128, host.data.end() - 125), "TAG");
    CallerStream stream(&MemoryStream::call, &host, false);
    // The reader is given the end of the APE tag, so the 128 bytes of the tail have to be taken
    // off first.
    auto read = tagsmith::ape::read_trailing_tag(stream, host.data.size() - 128);
    ASSERT_TRUE(read.ok() && read->found);
    // Still 16: the new tag was written over the old one and not behind it.
    EXPECT_EQ(read->start, 16u);
    // The two values of the request are stored in one item with a zero byte between them.
    EXPECT_EQ(read->tag.items[1].value, Bytes({'A', 0, 'B'}));

    // Removing every item removes the tag.
    const std::string clear = R"({"title":"","artist":"","language":"","__artwork":[]})";
    ASSERT_EQ(errorOf(process(host, &clear)), "");
    // 16 bytes of audio and 128 of tail make 144, so neither header nor footer was left behind.
    EXPECT_EQ(host.data.size(), 16u + 128u);
}

TEST(ApeEdits, OnlyTheFourContainerKindsComeHere) {
    MemoryStream host;
    // The file is the same plain audio that the other kinds would accept, so the kind alone causes
    // the refusal.
    host.data = withTag({});
    EXPECT_EQ(errorOf(process(host, nullptr, "Flac")), "Not an APE-tagged container");
}

// "tBaK", a stream information block, optionally a last-frame block, the end block, audio, then tag and tail.
struct TakStream {
    // 13 bytes and the 3 of the CRC make a body of 16, above the least size of 13 that read_layout
    // asks for.
    Bytes streamInfo = Bytes(13, 1);
    // Unset leaves the last-frame block out, and the end of the audio is then unknown. Zero is
    // different: it writes a block that gives an empty frame.
    std::optional<uint64_t> lastFrameSize;
    // 15 bytes long; a lastFrameSize of 15 therefore ends exactly where the audio does.
    Bytes audio = text("FRAMEFRAMEFRAME");
    ApeTagRecord tag;
    bool id3v1 = false;

    // body is taken by value because the CRC is added to it. The size is written afterwards and so
    // includes those three bytes, as read_layout expects.
    static void block(Bytes& out, uint8_t type, Bytes body, bool crc = true) {
        if (crc) {
            const uint32_t sum = tagsmith::tak::crc24(body);
            for (int i = 0; i < 3; ++i) body.push_back(static_cast<uint8_t>(sum >> (8 * i)));
        }
        out.push_back(type);
        for (int i = 0; i < 3; ++i) out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
        out.insert(out.end(), body.begin(), body.end());
    }

    Bytes bytes() const {
        Bytes out = text("tBaK");
        block(out, 1, streamInfo);
        if (lastFrameSize) {
            // The 5-byte position is zero, so the frame begins with the audio and its size is also
            // its end. With 3 bytes of size and 3 of CRC the body has the required 11.
            Bytes body = {0, 0, 0, 0, 0};
            for (int i = 0; i < 3; ++i) body.push_back(static_cast<uint8_t>(*lastFrameSize >> (8 * i)));
            block(out, 7, body);
        }
        // The end block must be empty, so it goes without a CRC, which would give it a size of 3.
        block(out, 0, {}, false);
        out.insert(out.end(), audio.begin(), audio.end());
        // Without items this is empty and the audio runs to the tail or to the end of the stream.
        const Bytes rendered = tagBytes(tag);
        out.insert(out.end(), rendered.begin(), rendered.end());
        if (id3v1) {
            Bytes tail(128, 0);
            std::copy_n("TAG", 3, tail.begin());
            out.insert(out.end(), tail.begin(), tail.end());
        }
        return out;
    }
};

tagsmith::Outcome<tagsmith::tak::TakLayout> layoutOf(const Bytes& bytes) {
    MemoryStream host;
    host.data = bytes;
    CallerStream stream(&MemoryStream::call, &host, false);
    return tagsmith::tak::read_layout(stream);
}

// The nine digits are the customary input for checking a CRC, and a change to the start value or
// the polynomial would give another result.
TEST(TakMetadata, Crc24IsTheOpenPgpOne) { EXPECT_EQ(tagsmith::tak::crc24(text("123456789")), 0x21CF02u); }

TEST(TakMetadata, RefusesDamagedBlockChains) {
    TakStream good;
    good.tag.items = {item("Title", "x")};
    Bytes badCrc = good.bytes();
    // The signature and the block header take 4 bytes each, so 8 is the first body byte of the
    // stream information. Its CRC is left as it was.
    badCrc[8] ^= 1;
    TakStream shortInfo;
    // 9 + 3 = 12 is one byte short of the least size, and the CRC is right, so only the size check
    // can refuse it.
    shortInfo.streamInfo = Bytes(9, 1);  // a 12-byte body with its CRC
    TakStream emptyFrame;
    emptyFrame.lastFrameSize = 0;
    TakStream beyond;
    // Only 15 bytes follow the metadata, so an end at 1000 lies outside the stream.
    beyond.lastFrameSize = 1000;
    TakStream wrongEnd;
    // 5 lies inside the stream and passes the bounds check, which leaves the comparison with the
    // start of the tag to refuse it.
    wrongEnd.lastFrameSize = 5;  // the tag follows 15 bytes of audio
    wrongEnd.tag = good.tag;
    // 12 bytes, the shortest stream read_layout accepts, so the error comes from the blocks and
    // not from the length.
    Bytes endOnly = text("tBaK\0\0\0\0xxxx");
    // The size bytes 01 00 00 are little-endian and give an end block of one byte.
    Bytes nonEmptyEnd = text("tBaK\0\1\0\0xxxx");
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    };
    const Case cases[] = {
        {"no stream information", endOnly, "Missing TAK stream metadata/audio"},
        {"nonempty end block", nonEmptyEnd, "Nonempty TAK end block"},
        {"crc mismatch", badCrc, "TAK metadata CRC mismatch"},
        {"stream information of 12 bytes", shortInfo.bytes(), "Ambiguous TAK stream information"},
        {"empty last frame", emptyFrame.bytes(), "Empty TAK last frame"},
        {"last frame beyond the stream", beyond.bytes(), "TAK last frame exceeds stream"},
        {"tag not at the audio end", wrongEnd.bytes(), "TAK audio/tag boundary mismatch"},
        {"no signature", text("RIFF\0\0\0\0xxxx"), "Invalid TAK stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = layoutOf(c.bytes);
        EXPECT_EQ(layout.ok() ? "" : layout.error(), c.error);
    }
}

TEST(TakMetadata, EditsTheTrailingTagAndReportsTheLayout) {
    TakStream take;
    // Matches the 15 bytes of audio, so the tag starts exactly at the known end.
    take.lastFrameSize = 15;
    take.tag.items = {item("Title", "Old")};
    take.id3v1 = true;
    MemoryStream host;
    host.data = take.bytes();
    // Found by taking the tail and the tag off the end, independently of the offsets that the
    // module reports.
    const size_t audioEnd = host.data.size() - 128 - tagBytes(take.tag).size();
    ReplyCapture reply;
    const std::string request = R"({"title":"New","artist":"Singer"})";
    // This entry is given no kind, so the answer Tak below has to come from the bytes themselves.
    tagsmith_media_process(&MemoryStream::call, &host, reinterpret_cast<const uint8_t*>(request.data()), request.size(),
                           &ReplyCapture::keep, &reply);
    const Value document = reply.document();
    // A reply without an error member yields the default "", so this stops the test on a refusal
    // and prints its text.
    ASSERT_EQ(document.value("error", ""), "");
    EXPECT_EQ(document["format"], "Tak");
    EXPECT_EQ(document["fields"]["title"], "New");
    EXPECT_EQ(document["apeOffset"], audioEnd);
    // host.data already holds the edited file, so this is the size of the new tag and not of the
    // old one.
    EXPECT_EQ(document["apeSize"], host.data.size() - 128 - audioEnd);
    EXPECT_EQ(document["nativeAudioEnd"], audioEnd);
    EXPECT_EQ(document["secondaryId3v1Present"], true);
    // Reads the written file afresh, which shows that the bytes agree with the reply.
    auto layout = layoutOf(host.data);
    ASSERT_TRUE(layout.ok()) << layout.error();
    ASSERT_EQ(layout->tag.items.size(), 2u);
    EXPECT_EQ(layout->tag.items[0].key, "Title");

    // Emptied, the tag goes and the stream shrinks by its whole size; the ID3v1 tail stays at the end.
    const size_t tagged = host.data.size(), tagSize = document["apeSize"].get<size_t>();
    const std::string clear = R"({"title":"","artist":""})";
    ReplyCapture cleared;
    tagsmith_media_process(&MemoryStream::call, &host, reinterpret_cast<const uint8_t*>(clear.data()), clear.size(),
                           &ReplyCapture::keep, &cleared);
    ASSERT_EQ(cleared.document().value("error", ""), "");
    // With the tag gone an empty span is reported, and its size is 0 rather than null.
    EXPECT_EQ(cleared.document()["apeSize"], 0);
    EXPECT_EQ(host.data.size(), tagged - tagSize);
    EXPECT_EQ(std::string(host.data.end() - 128, host.data.end() - 125), "TAG");
}

// One encoder per container, each from its Debian package; the audio it
// encodes comes from a WAV ffmpeg makes.
struct EncodedKind {
    // Both the format name expected in the report and the name of the test instance.
    const char* format;
    const char* file;
    // Looked up before anything is run, so that a machine without the encoder skips the test
    // instead of failing it.
    const char* tool;
    const char* encode;  // %in and %out stand for the WAV and the encoded file
};
// GoogleTest finds this by argument-dependent lookup. Without it the parameter would be printed as
// raw bytes, which hold pointers.
void PrintTo(const EncodedKind& kind, std::ostream* out) { *out << kind.format; }

class EncodedFiles : public tagsmith::testing::Id3ToolFixtures, public ::testing::WithParamInterface<EncodedKind> {
protected:
    fs::path encode() {
        const EncodedKind& kind = GetParam();
        const fs::path wav = dir_ / "tone.wav", path = dir_ / kind.file;
        // One second of a stereo 16-bit tone, with metadata left out so that the encoder gets none
        // to carry over.
        run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1:sample_rate=44100 -ac 2 -map_metadata -1 -c:a pcm_s16le " +
            wav.string());
        // Each placeholder is replaced once and must be present: find would otherwise return npos
        // and replace would throw.
        std::string command = kind.encode;
        command.replace(command.find("%in"), 3, wav.string());
        command.replace(command.find("%out"), 4, path.string());
        run(command);
        return path;
    }
};

TEST_P(EncodedFiles, MutagenTagsAreEditedAndReadBackWithTheAudioUntouched) {
    const EncodedKind& kind = GetParam();
    if (!tagsmith::testing::haveTool(kind.tool)) GTEST_SKIP() << kind.tool << " is not installed; no " << kind.format << " encoder";
    const fs::path path = encode();
    run("ffmpeg -v error -y -f lavfi -i color=red:s=8x8 -frames:v 1 " + (dir_ / "cover.png").string());
    // Leaves two artists, one custom item and a binary cover made of a description, a zero byte
    // and the PNG file. The doubled backslash lets Python, not C++, turn \x00 into the zero.
    python("import mutagen.apev2 as a\nt = a.APEv2()\nt['Title'] = 'Old'\nt['Artist'] = ['Singer', 'Partner']\n"
           "t['Venue'] = 'Club'\nt['Cover Art (Front)'] = a.APEValue(b'front\\x00' + open('" + (dir_ / "cover.png").string() +
           "', 'rb').read(), a.BINARY)\nt.save('" + path.string() + "')\n");
    // Hashes the decoded samples of the audio stream only, so the cover and the tag have no part
    // in it and any change means that the audio was touched.
    const std::string md5 = outputLine("ffmpeg -v error -i " + path.string() + " -map 0:a -f md5 -");
    // An empty line would mean that ffmpeg gave no hash, and two empty texts would later compare
    // as equal.
    ASSERT_FALSE(md5.empty());

    MemoryStream host;
    host.data = read(path);
    host.maxTransfer = 4099;
    ReplyCapture inspected;
    // Null with length 0 asks for an inspection, like a null request in process.
    tagsmith_media_process(&MemoryStream::call, &host, nullptr, 0, &ReplyCapture::keep, &inspected);
    const Value before = inspected.document();
    EXPECT_EQ(before["format"], kind.format);
    EXPECT_EQ(before["multiple"]["artist"], Value::array({"Singer", "Partner"}));
    ASSERT_EQ(before["artwork"].size(), 1u);
    EXPECT_EQ(before["artwork"][0]["mime"], "image/png");

    // The inspected artwork goes back just as it was reported, and the artists are not mentioned;
    // both must come through the edit unchanged. The title has characters outside ASCII to check
    // the text encoding with other readers.
    const std::string request = R"({"title":"Nëw ♪","__custom":{"Venue":["Bar","Pub"]},"__artwork":)" +
                                before["artwork"].dump() + "}";
    ReplyCapture edited;
    tagsmith_media_process(&MemoryStream::call, &host, reinterpret_cast<const uint8_t*>(request.data()), request.size(),
                           &ReplyCapture::keep, &edited);
    ASSERT_EQ(edited.document().value("error", ""), "");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // ffmpeg opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(host.data.data()), static_cast<std::streamsize>(host.data.size()));

    EXPECT_EQ(outputLine("ffmpeg -v error -i " + path.string() + " -map 0:a -f md5 -"), md5);
    // The nw and nk options strip the section wrapper and the key, leaving the bare title.
    EXPECT_EQ(outputLine("ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 " + path.string()), "Nëw ♪");
    // Written as a script file so that the audio path can be passed as an argument. The first six
    // bytes of the cover are "front" and its zero byte, which shows that the description was kept.
    std::ofstream(dir_ / "read.py") << "import sys, mutagen.apev2 as a\nt = a.APEv2(sys.argv[1])\n"
                                       "print(str(t['Title']), list(t['Venue']), list(t['Artist']), bytes(t['Cover Art (Front)'])[:6])\n";
    EXPECT_EQ(outputLine(std::string(kPython) + " " + (dir_ / "read.py").string() + " " + path.string()),
              "Nëw ♪ ['Bar', 'Pub'] ['Singer', 'Partner'] b'front\\x00'");
}

// The last argument names each instance by its format. Such names must be unique and may hold only
// letters and digits, which a new format name has to respect.
INSTANTIATE_TEST_SUITE_P(Containers, EncodedFiles,
                         ::testing::Values(EncodedKind{"WavPack", "tone.wv", "wavpack", "wavpack -q -y %in -o %out"},
                                           EncodedKind{"Mpc", "tone.mpc", "mpcenc", "mpcenc --silent --overwrite %in %out"},
                                           EncodedKind{"Ape", "tone.ape", "mac", "mac %in %out -c2000"}),
                         [](const auto& info) { return std::string(info.param.format); });

}  // namespace
