// Edits applied to hand-made tags: which frames go, which stay byte for
// byte, what is written in each version, and every refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base64/base64.h"
#include "id3_tag_builder.h"
#include "lib/basic_fields_reader.h"
#include "rich/edit_application.h"
#include "rich/tag_inspection.h"
#include "structured/json_reader.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using namespace tagsmith::testing;
namespace rich = tagsmith::rich;
namespace lib = tagsmith::lib;

// Reads an edit document written as text. Text that does not parse records a failure and yields
// null, so the calling test goes on but is already marked as failed.
Value json(const std::string& text) {
    auto value = tagsmith::structured::JsonReader::read(text);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? *value : Value();
}

// A helper that returns a value cannot use ASSERT, which needs a void function. EXPECT with an
// empty tag as fallback marks the test as failed and still gives the caller something to work on.
lib::ParsedId3Tag parse(const Bytes& bytes) {
    auto parsed = lib::readBasicFields(bytes);
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    return parsed.ok() ? *parsed : lib::ParsedId3Tag();
}

// The edited tag, read back.
lib::ParsedId3Tag edited(const lib::ParsedId3Tag& tag, const Value& edits) {
    // Reading the written bytes back means that a check on the result covers the reader as well:
    // output that the reader rejects fails here.
    auto bytes = rich::apply_edits(tag, edits);
    EXPECT_TRUE(bytes.ok()) << bytes.error();
    return bytes.ok() ? parse(*bytes) : lib::ParsedId3Tag();
}

// Success is turned into the text "(accepted)", so an edit that should have been refused shows up
// as a readable mismatch with the expected error.
std::string refusal(const lib::ParsedId3Tag& tag, const Value& edits) {
    auto bytes = rich::apply_edits(tag, edits);
    return bytes.ok() ? "(accepted)" : bytes.error();
}

// Lists the frame identifiers in tag order. Many tests below tell an untouched frame from a
// rewritten one by order alone, since rewritten frames move behind the kept ones.
std::vector<std::string> ids(const lib::ParsedId3Tag& tag) {
    std::vector<std::string> out;
    for (const auto& frame : tag.frames) out.push_back(frame.id);
    return out;
}

Value snapshotOf(const lib::ParsedId3Tag& tag) { return rich::inspect_tag(tag); }

// Sending back what the tag already holds must change no frame. The document repeats the title,
// comment and artwork, and gives an empty list for an artist the tag does not have. The private
// frame with a nonzero flag byte must survive unchanged too.
TEST(RichEdit, UnchangedDocumentRewritesTheSameFrames) {
    TestFrame flaggedPrivate{"PRIV", bytesOf("owner\0x"), 0x00, 0x40};
    Bytes source = tagBytes(4, {textFrame("TIT2", "Song"), flaggedPrivate, comment("", "hi")}, 64);
    // The expected bytes below are cut from this source, so its header flags must already be what
    // the rewrite puts out.
    source[5] = 0;  // no header flags to begin with
    const auto tag = parse(source);
    Value snapshot = snapshotOf(tag);
    Value same = Value::object({{"title", "Song"}, {"comment", "hi"}, {"__artwork", snapshot["artwork"]},
                                {"__values", Value::object({{"artist", Value::array()}})},
                                {"__custom", Value::object()}});
    auto bytes = rich::apply_edits(tag, same);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    Bytes expected(source.begin(), source.end() - 64);
    // A tag size is stored with seven bits per byte. The body stays under 128 bytes, so the last
    // size byte holds all of it and the other three remain zero.
    expected[9] = static_cast<uint8_t>(expected.size() - 10);  // the padding is not written again
    EXPECT_EQ(*bytes, expected);
}

TEST(RichEdit, WritesTrimmedFieldsAfterTheKeptFrames) {
    // Both TIT2 frames go when the title changes, and a single new one takes their place behind
    // TPE1. New frames follow the order of the edit document, so TALB comes last.
    const auto tag = parse(tagBytes(4, {textFrame("TIT2", "Old"), textFrame("TPE1", "Band"), textFrame("TIT2", "Old 2")}));
    auto result = edited(tag, json(R"({"title":"  New  ","album":"LP"})"));
    EXPECT_EQ(ids(result), (std::vector<std::string>{"TPE1", "TIT2", "TALB"}));
    // The leading 3 is the encoding byte for UTF-8, and the outer spaces of the input are gone.
    EXPECT_EQ(result.frames[1].body, concat({{3}, bytesOf("New")}));
    // A title of spaces is empty after trimming, which means removal: both TIT2 frames go and none
    // is written.
    auto removed = edited(tag, json(R"({"title":"   "})"));
    EXPECT_EQ(ids(removed), (std::vector<std::string>{"TPE1"}));
}

TEST(RichEdit, WritesEachVersionsEncodingAndYearFrame) {
    for (int version : {3, 4}) {
        // Both year frames are present in both versions. Exactly three frames may be left after
        // the edit, so a year change must remove the old TYER and the old TDRC, whichever of them
        // the version writes.
        const auto tag = parse(tagBytes(version, {{"TYER", concat({{0}, bytesOf("1990")})}, {"TDRC", concat({{0}, bytesOf("1990")})}}));
        auto result = edited(tag, json(R"({"year":"2001","catalog":"C1","comment":"é"})"));
        ASSERT_EQ(result.frames.size(), 3u) << version;
        EXPECT_EQ(result.version, version);
        if (version == 4) {
            EXPECT_EQ(ids(result), (std::vector<std::string>{"TDRC", "TXXX", "COMM"})) << "in document order";
            EXPECT_EQ(result.frames[0].body, concat({{3}, bytesOf("2001")}));
            EXPECT_EQ(result.frames[1].body, concat({{3}, bytesOf("CATALOGNUMBER"), {0}, bytesOf("C1")}));
            EXPECT_EQ(result.frames[2].body, concat({{3}, bytesOf("eng"), {0}, bytesOf("é")}));
        } else {
            EXPECT_EQ(ids(result), (std::vector<std::string>{"TYER", "TXXX", "COMM"}));
            // Version 3 text is written as UTF-16: encoding byte 1, the byte order mark FF FE,
            // then two bytes per character with the low byte first.
            EXPECT_EQ(result.frames[0].body, (Bytes{1, 0xFF, 0xFE, '2', 0, '0', 0, '0', 0, '1', 0}));
            EXPECT_EQ(result.frames[1].body[0], 1);
            // Description and text each carry their own byte order mark. The empty description is
            // thus FF FE 0 0, mark and terminator, and the text is FF FE E9 0.
            EXPECT_EQ(result.frames[2].body, (Bytes{1, 'e', 'n', 'g', 0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 0xE9, 0}));
            EXPECT_EQ(result.fields.at("comment"), "é");
        }
    }
}

TEST(RichEdit, CommentReplacesOnlyUndescribedOnes) {
    // A description of one space counts as no description, and the language does not matter, so
    // the "deu" comment is replaced. The one described as "note" is kept.
    const auto tag = parse(tagBytes(4, {comment(" ", "old", "deu"), comment("note", "keep"), textFrame("TIT2", "t")}));
    auto result = edited(tag, json(R"({"comment":"new"})"));
    EXPECT_EQ(ids(result), (std::vector<std::string>{"COMM", "TIT2", "COMM"}));
    EXPECT_EQ(result.frames[0].body, comment("note", "keep").body);
    // The new comment takes the helper's default language, not the "deu" of the comment it
    // replaces.
    EXPECT_EQ(result.frames[2].body, comment("", "new").body);
}

TEST(RichEdit, CatalogAndCustomFields) {
    const auto tag = parse(tagBytes(4, {userText("catalogNumber", "old"), userText("MOOD", "a"), userText("MOOD", "b"),
                                        userText("mood", "other case")}));
    // The catalog name matches in any case. The frame spelled catalogNumber goes, three frames
    // stay, and the new one at the end has the upper-case name, which makes four again.
    auto catalog = edited(tag, json(R"({"catalog":"NEW"})"));
    EXPECT_EQ(ids(catalog).size(), 4u);
    EXPECT_EQ(catalog.frames.back().body, userText("CATALOGNUMBER", "NEW").body);

    auto same = rich::apply_edits(tag, json(R"({"__custom":{"MOOD":["a","b"]}})"));
    ASSERT_TRUE(same.ok());
    // Two frames with one value each equal the list a, b. Since this is no change, they are not
    // merged into one frame.
    EXPECT_EQ(parse(*same).frames.size(), 4u) << "equal to every MOOD frame's values: nothing changes";

    // Four frames result: catalogNumber and mood stay in front, then one frame holds both MOOD
    // values with a NUL between them, then comes NEW.
    auto replaced = edited(tag, json(R"({"__custom":{"MOOD":["x","y"],"NEW":["n"]}})"));
    EXPECT_EQ(ids(replaced).size(), 4u);
    EXPECT_EQ(replaced.frames[1].body, userText("mood", "other case").body) << "names compare exactly";
    // The explicit length 3 is needed because a plain literal would end at the NUL inside it.
    EXPECT_EQ(replaced.frames[2].body, userText("MOOD", std::string("x\0y", 3)).body);
    EXPECT_EQ(replaced.frames[3].body, userText("NEW", "n").body);

    // An empty list removes every frame of that exact name, which leaves catalogNumber and the
    // lower-case mood.
    auto removed = edited(tag, json(R"({"__custom":{"MOOD":[]}})"));
    EXPECT_EQ(ids(removed).size(), 2u);
}

TEST(RichEdit, Version3CustomFieldsTakeOneValue) {
    const auto tag = parse(tagBytes(3, {userText("MOOD", "a")}));
    // Two values for one custom name are refused on version 3 instead of being joined or cut to
    // the first.
    EXPECT_EQ(refusal(tag, json(R"({"__custom":{"MOOD":["a","b"]}})")),
              "ID3v2.3 custom fields support one value; explicit conversion is required for lists");
    auto one = edited(tag, json(R"({"__custom":{"MOOD":["calm"]}})"));
    ASSERT_EQ(one.frames.size(), 1u);
    // The name ends with a two-byte zero, as UTF-16 needs, and the value starts with a byte order
    // mark of its own.
    EXPECT_EQ(one.frames[0].body, (Bytes{1, 0xFF, 0xFE, 'M', 0, 'O', 0, 'O', 0, 'D', 0, 0, 0, 0xFF, 0xFE, 'c', 0, 'a', 0, 'l', 0, 'm', 0}));
    // Removal needs no value, so the empty list is allowed on version 3 as well, even when it
    // leaves no frames.
    EXPECT_TRUE(edited(tag, json(R"({"__custom":{"MOOD":[]}})")).frames.empty());
}

// On version 4 several values share one frame, separated by NUL. Order shows what happened: a
// written list puts TPE1 behind TIT2, while a list equal to the held values leaves TPE1 in front.
TEST(RichEdit, ValueListsOnVersion4) {
    const auto tag = parse(tagBytes(4, {textFrame("TPE1", std::string("A\0B", 3)), textFrame("TIT2", "t")}));
    auto result = edited(tag, json(R"({"__values":{"artist":["X","Y","Z"]}})"));
    EXPECT_EQ(ids(result), (std::vector<std::string>{"TIT2", "TPE1"}));
    EXPECT_EQ(result.frames[1].body, concat({{3}, bytesOf(std::string("X\0Y\0Z", 5))}));
    auto unchanged = edited(tag, json(R"({"__values":{"artist":["A","B"]}})"));
    EXPECT_EQ(ids(unchanged), (std::vector<std::string>{"TPE1", "TIT2"}));
    // The top level may repeat what the tag holds beside a list edit, as an editor that sends every field does.
    auto beside = edited(tag, json(R"({"artist":"A","__values":{"artist":["C"]}})"));
    // The text "A" is no change, so only the list counts as an edit. TPE1 behind TIT2 shows that
    // the list was written.
    EXPECT_EQ(ids(beside), (std::vector<std::string>{"TIT2", "TPE1"}));
}

// Here both the text and the list differ from the held "A". Neither may win silently, so the edit
// is refused as a whole.
TEST(RichEdit, RefusesAFieldChangedTwice) {
    const auto tag = parse(tagBytes(4, {textFrame("TPE1", "A")}));
    EXPECT_EQ(refusal(tag, json(R"({"artist":"B","__values":{"artist":["C","D"]}})")),
              "artist: given both as text and in __values; send one of them");
}

TEST(RichEdit, Refusals) {
    const auto v4 = parse(tagBytes(4, {textFrame("TPE1", "A")}));
    const auto v3 = parse(tagBytes(3, {textFrame("TPE1", "A")}));
    // One frame is marked through its status byte and the other through its format byte. Either of
    // them is enough to make a frame flagged.
    TestFrame flaggedText = userText("OTHER", "x");
    flaggedText.status = 0x20;
    TestFrame flaggedArtist = textFrame("TPE1", "A");
    flaggedArtist.format = 0x01;
    const auto withFlaggedText = parsedTag(4, {userText("MOOD", "a"), flaggedText});
    const auto withFlaggedArtist = parsedTag(4, {flaggedArtist});
    std::string tooLong(65537, 'a');
    // The table keeps references to the tags, so they have to be declared before it and outlive
    // it. The flagged tag holds an ordinary MOOD frame beside the flagged one: it is the flagged
    // neighbour that blocks custom and catalog edits, even where the value would stay the same.
    struct Case {
        const char* name;
        const lib::ParsedId3Tag& tag;
        Value edits;
        std::string error;
    } cases[] = {
        {"not an object", v4, json("[]"), "Edits must be an object"},
        {"a wrapping fields member", v4, json(R"({"fields":{}})"), "Unknown metadata field: fields"},
        {"another path's plan", v4, json(R"({"__id3":{}})"), "Unknown metadata field: __id3"},
        {"a DSDIFF policy", v4, json(R"({"__dff":{}})"), "Unknown metadata field: __dff"},
        {"a number", v4, json(R"({"title":5})"), "Metadata fields must be strings"},
        {"a NUL", v4, json(R"({"title":"a\u0000b"})"), "Invalid metadata text"},
        {"65537 bytes", v4, Value::object({{"title", tooLong}}), "Invalid metadata text"},
        {"__values not an object", v4, json(R"({"__values":[]})"), "__values must be an object"},
        {"__custom not an object", v4, json(R"({"__custom":"x"})"), "__custom must be an object"},
        {"lists on ID3v2.3", v3, json(R"({"__values":{"artist":["A"]}})"), "artist: multiple-value editing unavailable for this tag"},
        {"a list of a single-value field", v4, json(R"({"__values":{"year":["1"]}})"), "year: multiple-value editing unavailable for this tag"},
        {"a bad list", v4, json(R"({"__values":{"artist":[""]}})"), "Each value must contain 1–4096 characters and no NUL"},
        {"reserved custom name", v4, json(R"({"__custom":{"Barcode":["1"]}})"), "Use the dedicated field for catalog/barcode"},
        {"bad custom name", v4, json(R"({"__custom":{" X":["1"]}})"),
         "Custom names must contain 1–128 characters without surrounding spaces or control characters"},
        {"flagged user text, even for a no-op", withFlaggedText, json(R"({"__custom":{"MOOD":["a"]}})"),
         "Opaque/flagged user text prevents custom editing; original preserved"},
        {"flagged frame of the field", withFlaggedArtist, json(R"({"artist":"B"})"), "Flagged TPE1 cannot be edited"},
        {"flagged user text blocks catalog", withFlaggedText, json(R"({"catalog":"1"})"), "Flagged CATALOGNUMBER cannot be edited"},
        {"artwork not an array", v4, json(R"({"__artwork":{}})"), "Artwork must be an array"},
        {"repair without target", v4, json(R"({"__chapterRepair":{}})"), "Chapter repair requires its complete approved target"},
        {"lyrics not an array", v4, json(R"({"__lyrics":{}})"), "__lyrics must be an array"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.tag, c.edits), c.error) << c.name;

    // Each of the 129 entries is valid by itself, from N0 to N128, so only their number can be the
    // reason for the refusal.
    Value many = Value::object();
    for (int i = 0; i < 129; ++i) many["N" + std::to_string(i)] = Value::array({"v"});
    EXPECT_EQ(refusal(v4, Value::object({{"__custom", many}})), "At most 128 custom edits are supported");
    // The 65 entries are empty objects, yet the answer is about their number: the count is checked
    // before the content of any entry.
    EXPECT_EQ(refusal(v4, Value::object({{"__artwork", Value(Value::array_t(65, Value::object()))}})), "At most 64 pictures are supported");
}

// Builds an artwork entry without a source, as for a picture that the tag does not hold yet. Its
// bytes travel as base64 text.
Value newPicture(const Bytes& data, const std::string& description) {
    return Value::object({{"mime", "image/png"}, {"type", 3}, {"description", description}, {"data", tagsmith::base64::encode(data)}});
}

TEST(RichEdit, RewritesPicturesInTheGivenOrder) {
    const Bytes a = pngOf(10, 10), b = pngOf(20, 20);
    const auto tag = parse(tagBytes(4, {picture("image/png", 3, "a", a), textFrame("TIT2", "t"), picture("image/png", 4, "b", b)}));
    Value art = snapshotOf(tag)["artwork"];
    auto same = edited(tag, Value::object({{"__artwork", art}}));
    // The unchanged list leaves the pictures where they were, with TIT2 still between them.
    EXPECT_EQ(ids(same), (std::vector<std::string>{"APIC", "TIT2", "APIC"}));

    // Once the list changes, all its pictures are written behind the other frames in list order.
    // Entries taken from the snapshot are copied byte for byte from their frames, art[1] from
    // frame 2 and art[0] from frame 0, and only the new one is encoded.
    auto reordered = edited(tag, Value::object({{"__artwork", Value::array({art[1], newPicture(pngOf(5, 5), "new"), art[0]})}}));
    ASSERT_EQ(ids(reordered), (std::vector<std::string>{"TIT2", "APIC", "APIC", "APIC"}));
    EXPECT_EQ(reordered.frames[1].raw, tag.frames[2].raw);
    EXPECT_EQ(reordered.frames[2].body, picture("image/png", 3, "new", pngOf(5, 5)).body);
    EXPECT_EQ(reordered.frames[3].raw, tag.frames[0].raw);

    // A changed description makes an entry a new picture, though it carries a source.
    Value renamed = art[0];
    // The image data still comes from the source picture, while the description comes from the
    // entry. The second picture is not in the list, so it goes, which leaves TIT2 and one APIC.
    renamed["description"] = "renamed";
    auto changed = edited(tag, Value::object({{"__artwork", Value::array({renamed})}}));
    ASSERT_EQ(changed.frames.size(), 2u);
    EXPECT_EQ(changed.frames[1].body, picture("image/png", 3, "renamed", a).body);

    EXPECT_EQ(ids(edited(tag, json(R"({"__artwork":[]})"))), (std::vector<std::string>{"TIT2"}));
}

// A picture can be protected in two ways here: by a frame flag, or by being a GIF. Both are marked
// readOnly in the snapshot, and the unflagged PNG is the only one an empty list can remove.
TEST(RichEdit, KeepsProtectedPicturesTheEditDoesNotName) {
    TestFrame flagged = picture("image/png", 3, "flagged", pngOf(10, 10));
    flagged.status = 0x20;
    const auto tag = parsedTag(4, {flagged, picture("image/gif", 3, "gif", bytesOf("GIF89a")), picture("image/png", 3, "ok", pngOf(10, 10))});
    Value art = rich::inspect_tag(tag)["artwork"];
    ASSERT_EQ(art[0]["readOnly"], true);
    ASSERT_EQ(art[1]["readOnly"], true);
    auto cleared = rich::apply_edits(tag, json(R"({"__artwork":[]})"));
    ASSERT_TRUE(cleared.ok()) << cleared.error();
    auto reread = lib::readBasicFields(*cleared);
    ASSERT_TRUE(reread.ok());
    ASSERT_EQ(reread->frames.size(), 2u);
    EXPECT_EQ(reread->frames[0].raw, tag.frames[0].raw);
    EXPECT_EQ(reread->frames[1].raw, tag.frames[1].raw);
    // Named, a protected picture moves with the list and is not written twice.
    auto moved = rich::apply_edits(tag, Value::object({{"__artwork", Value::array({art[2], art[1]})}}));
    ASSERT_TRUE(moved.ok());
    auto movedTag = lib::readBasicFields(*moved);
    ASSERT_EQ(movedTag->frames.size(), 3u);
    // The flagged picture was not named, so it stays in front. The two named ones follow in list
    // order, the PNG from frame 2 and then the GIF from frame 1.
    EXPECT_EQ(movedTag->frames[0].raw, tag.frames[0].raw);
    EXPECT_EQ(movedTag->frames[1].raw, tag.frames[2].raw);
    EXPECT_EQ(movedTag->frames[2].raw, tag.frames[1].raw);
}

// Two bounds of 16 MiB apply, one to the bytes of new pictures and one to the whole rewritten tag.
TEST(RichEdit, BoundsNewPictureBytes) {
    const auto tag = parse(tagBytes(4, {}));
    // Each big picture has 8388608 bytes, so two make exactly 16777216, which the picture bound
    // still allows. One more tiny picture crosses it, and the error text then changes to the
    // artwork one.
    const Value big = newPicture(pngOf(100, 100, 8388608), "big");
    // 16 MiB of new pictures pass their own bound; their frame headers then pass the tag's.
    EXPECT_EQ(refusal(tag, Value::object({{"__artwork", Value::array({big, big})}})), "Rewritten tag exceeds 16 MiB");
    EXPECT_EQ(refusal(tag, Value::object({{"__artwork", Value::array({big, big, newPicture(pngOf(1, 1), "x")})}})),
              "Artwork exceeds 16 MiB");
    Value broken = newPicture(pngOf(1, 1), "x");
    // The picture type has no default: an entry without it is refused.
    broken.erase("type");
    EXPECT_EQ(refusal(tag, Value::object({{"__artwork", Value::array({broken})}})), "Invalid picture type");
}

TEST(RichEdit, BoundsTheRewrittenBody) {
    // One private frame whose whole frame is exactly 16 MiB.
    const auto tag = parse(tagBytes(4, {{"PRIV", Bytes(16777216 - 10, 'p')}}));
    // The body limit is inclusive and leaves out the tag's own header: 16777216 bytes of frames
    // pass, and the written tag is ten bytes longer. Any additional frame, such as a short title,
    // goes over.
    auto same = rich::apply_edits(tag, json("{}"));
    ASSERT_TRUE(same.ok()) << same.error();
    EXPECT_EQ(same->size(), 16777226u);
    EXPECT_EQ(refusal(tag, json(R"({"title":"x"})")), "Rewritten tag exceeds 16 MiB");
}

// The tag already holds 65536 frames, the most that may be written, so an empty edit passes and a
// title would make 65537. The frames are tiny, about 720 KB in all, which keeps the size limit out
// of play.
TEST(RichEdit, NeverWritesMoreFramesThanTheReaderTakes) {
    std::vector<TestFrame> frames(65536, TestFrame{"PRIV", bytesOf("x")});
    const auto tag = parse(tagBytes(4, frames));
    ASSERT_EQ(tag.frames.size(), 65536u);
    EXPECT_TRUE(rich::apply_edits(tag, json("{}")).ok());
    EXPECT_EQ(refusal(tag, json(R"({"title":"x"})")), "Rewritten tag exceeds 65536 frames");
}

// A tag with a chapter frame is filled up with zero bytes to its old size when an edit shortens
// it, unlike the tag without chapters in the first test, whose padding is dropped. The last byte
// tells the two outcomes apart: zero is padding, anything else is the end of the title.
TEST(RichEdit, PadsTagsWithChaptersBackToTheirSize) {
    // The body is the chapter's id with its NUL, then sixteen bytes for the four 4-byte time and
    // offset fields.
    TestFrame chapter{"CHAP", concat({bytesOf("c1"), {0}, Bytes(16, 0xFF)})};
    const auto tag = parse(tagBytes(4, {chapter, textFrame("TIT2", "A long title that shrinks")}));
    auto shrunk = rich::apply_edits(tag, json(R"({"title":"x"})"));
    ASSERT_TRUE(shrunk.ok());
    EXPECT_EQ(shrunk->size(), tag.tagSize);
    EXPECT_EQ(shrunk->back(), 0);
    EXPECT_EQ(ids(parse(*shrunk)), (std::vector<std::string>{"CHAP", "TIT2"}));
    auto grown = rich::apply_edits(tag, json(R"({"title":"A much longer title than the one before it"})"));
    ASSERT_TRUE(grown.ok());
    EXPECT_GT(grown->size(), tag.tagSize);
    EXPECT_NE(grown->back(), 0) << "no padding when the tag grows";
    // Sending the chapter list back unchanged is no edit.
    EXPECT_TRUE(rich::apply_edits(tag, Value::object({{"__chapters", snapshotOf(tag)["chapters"]}})).ok());
    // An empty chapter list, unlike the unchanged one, is an edit: it removes the CHAP frame and
    // leaves the title.
    auto cleared = rich::apply_edits(tag, json(R"({"__chapters":[]})"));
    ASSERT_TRUE(cleared.ok());
    EXPECT_EQ(ids(parse(*cleared)), (std::vector<std::string>{"TIT2"}));
}

// An empty buffer parses without error, as a tag with no frames, so a first edit can start from
// nothing. The three bytes after ID3 are version 4, revision 0 and no flags.
TEST(RichEdit, EmptyBufferBecomesAVersion4Tag) {
    auto bytes = rich::apply_edits(parse(Bytes{}), json(R"({"title":"t"})"));
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(Bytes(bytes->begin(), bytes->begin() + 6), (Bytes{'I', 'D', '3', 4, 0, 0}));
}

}  // namespace
