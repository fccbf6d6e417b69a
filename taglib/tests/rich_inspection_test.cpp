// The inspection snapshot of hand-made tags: every summary field with all
// its values, pictures and custom fields, what makes them read only, the
// warnings and the bounds on what is listed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base64/base64.h"
#include "id3_tag_builder.h"
#include "lib/basic_fields_reader.h"
#include "rich/tag_inspection.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using namespace tagsmith::testing;
namespace rich = tagsmith::rich;
namespace lib = tagsmith::lib;

// Frames keep their order, so a frame's position in this list is the sourceIndex the snapshot
// reports for it.
Value inspect(int version, const std::vector<TestFrame>& frames) { return rich::inspect_tag(parsedTag(version, frames)); }

// Read through the tag reader, so basic fields such as the comment are filled as in use.
Value inspectBytes(const Bytes& bytes) {
    auto parsed = lib::readBasicFields(bytes);
    // ASSERT macros need a function returning void, so a failed read is recorded here and the
    // caller goes on with a null Value.
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    return parsed.ok() ? rich::inspect_tag(*parsed) : Value();
}

// The whole text must match, so a test that looks for a warning also pins its wording and any
// count in it.
bool hasWarning(const Value& snapshot, const std::string& text) {
    for (const auto& warning : snapshot["warnings"]) {
        if (warning == text) return true;
    }
    return false;
}

bool listed(const Value& list, const std::string& name) {
    for (const auto& entry : list) {
        if (entry == name) return true;
    }
    return false;
}

// The order matters as much as the names: both writableFields and the keys of fields are compared
// with this list position by position, so a new field has to be added here at the same place.
const std::vector<std::string> kFieldNames = {"title",    "artist",   "album",     "year",      "track",    "genre",
                                              "comment",  "albumArtist", "composer", "conductor", "lyricist", "publisher",
                                              "copyright", "language", "disc",      "isrc",      "key",      "bpm",
                                              "grouping", "subtitle", "catalog",   "barcode"};

// The input has no ID3 header, and the snapshot then reports version 4, an audio offset of 0 and
// everything writable.
TEST(RichInspection, EmptyTagHasEveryMemberInOrder) {
    Value snapshot = inspectBytes(Bytes{'x', 'y', 'z', 0, 1});
    std::vector<std::string> keys;
    for (const auto& [key, value] : snapshot.items()) keys.push_back(key);
    // The keys are compared as a sequence, so moving a member fails the test just as dropping one
    // does.
    EXPECT_EQ(keys, (std::vector<std::string>{"chaptersVersion", "chapters", "chaptersWritable", "chaptersLimited",
                                              "chapterRecordCount", "chapterWarning", "lyricsVersion", "lyrics",
                                              "lyricsWritable", "lyricsLimited", "lyricsRecordCount", "customNameStyle",
                                              "reservedCustomNames", "multiWritableFields", "customWritable",
                                              "customMultiple", "ok", "audioOffset", "fields", "artwork", "multiple", "raw",
                                              "custom", "warnings", "writableFields"}));
    EXPECT_EQ(snapshot["chaptersVersion"], 4);
    EXPECT_EQ(snapshot["lyricsVersion"], 4);
    EXPECT_EQ(snapshot["audioOffset"], 0);
    EXPECT_EQ(snapshot["customMultiple"], true);
    EXPECT_EQ(snapshot["customWritable"], true);
    EXPECT_EQ(snapshot["multiWritableFields"].size(), 12u);
    EXPECT_EQ(snapshot["writableFields"], Value(kFieldNames));
    std::vector<std::string> fieldKeys;
    for (const auto& [key, value] : snapshot["fields"].items()) {
        fieldKeys.push_back(key);
        EXPECT_EQ(value, "") << key;
        // Each field must have its own empty list under multiple, so that the two objects can be
        // read with the same keys.
        EXPECT_EQ(snapshot["multiple"][key], Value::array()) << key;
    }
    EXPECT_EQ(fieldKeys, kFieldNames);
    for (const char* list : {"artwork", "raw", "custom", "warnings", "chapters", "lyrics"})
        EXPECT_EQ(snapshot[list], Value::array()) << list;
    // Both searches give the same position only if the first "ok" in the text is directly followed
    // by :true. That pins the compact form without spaces; the key check above has already shown
    // that the member exists.
    EXPECT_EQ(snapshot.dump().find("\"ok\":true"), snapshot.dump().find("\"ok\""));
}

TEST(RichInspection, ReadsEveryValueOfAField) {
    // Several values can come from repeated frames, as for the artist, or from NUL separators
    // within one frame, as for the album and genre. The lengths 4 and 9 are explicit because the
    // literals contain NULs.
    Value snapshot = inspect(4, {textFrame("TPE1", "A"), textFrame("TPE1", "B"), textFrame("TALB", std::string("X\0Y\0", 4)),
                                 textFrame("TCON", std::string("Pop\0\0Rock", 9))});
    // fields holds only the first value; the full list is under multiple.
    EXPECT_EQ(snapshot["fields"]["artist"], "A");
    EXPECT_EQ(snapshot["multiple"]["artist"], Value::array({"A", "B"}));
    EXPECT_TRUE(hasWarning(snapshot, "artist: 2 values; changing this field replaces them"));
    EXPECT_TRUE(listed(snapshot["multiWritableFields"], "artist"));
    EXPECT_EQ(snapshot["multiple"]["album"], Value::array({"X", "Y"})) << "a final terminator adds no value";
    // An empty value is kept, and it makes the list one that cannot be written back.
    EXPECT_EQ(snapshot["multiple"]["genre"], Value::array({"Pop", "", "Rock"}));
    EXPECT_FALSE(listed(snapshot["multiWritableFields"], "genre"));
}

TEST(RichInspection, Version3TagsOfferNoLists) {
    // TYER is built by hand as an encoding byte 0 followed by the text. The MOOD text holds two
    // values split by a NUL, SINGLE only one.
    Value snapshot = inspect(3, {{"TYER", concat({{0}, bytesOf("1999")})}, userText("MOOD", std::string("a\0b", 3)),
                                 userText("SINGLE", "x")});
    EXPECT_EQ(snapshot["fields"]["year"], "1999");
    EXPECT_EQ(snapshot["customMultiple"], false);
    EXPECT_EQ(snapshot["multiWritableFields"], Value::array());
    ASSERT_EQ(snapshot["custom"].size(), 2u);
    EXPECT_EQ(snapshot["custom"][0]["values"], Value::array({"a", "b"}));
    // Both values are still shown, but with customMultiple false the two-value entry cannot be
    // edited, while the single value next to it can.
    EXPECT_EQ(snapshot["custom"][0]["readOnly"], true);
    EXPECT_EQ(snapshot["custom"][1]["readOnly"], false);
    EXPECT_EQ(snapshot["chaptersVersion"], 3);
}

// The names match without regard to case. The same frames stay listed under custom with their own
// spelling, but read only there, since their text already appears as a field.
TEST(RichInspection, CatalogAndBarcodeComeFromUserText) {
    Value snapshot = inspect(4, {userText("Barcode", "123"), userText("catalognumber", "CAT-1")});
    EXPECT_EQ(snapshot["fields"]["barcode"], "123");
    EXPECT_EQ(snapshot["fields"]["catalog"], "CAT-1");
    ASSERT_EQ(snapshot["custom"].size(), 2u);
    EXPECT_EQ(snapshot["custom"][0]["key"], "Barcode");
    EXPECT_EQ(snapshot["custom"][0]["readOnly"], true);
    EXPECT_EQ(snapshot["custom"][1]["readOnly"], true);
}

// One tag collects five separate problems, each on its own frame, so every warning can be tied to
// its cause. A frame that cannot be used leaves its field empty rather than failing the
// inspection.
TEST(RichInspection, WarnsAboutWhatCannotBeEdited) {
    TestFrame flaggedAlbum = textFrame("TALB", "Hidden");
    flaggedAlbum.format = 0x08;
    TestFrame flaggedText = userText("MOOD", "calm");
    flaggedText.status = 0x40;
    // TCON has no bytes at all, not even an encoding byte. TCOM starts with 7, while ID3v2.4
    // defines only the encodings 0 to 3.
    Value snapshot = inspect(4, {flaggedAlbum, {"TCON", {}}, comment("desc", "only described"), flaggedText,
                                 {"TCOM", concat({{7}, bytesOf("x")})}});
    EXPECT_TRUE(hasWarning(snapshot, "TALB: flags prevent editing"));
    EXPECT_EQ(snapshot["fields"]["album"], "");
    // A flagged frame takes only its own field out of the list, whereas the flagged user text
    // below turns off writing for custom fields as a whole.
    EXPECT_FALSE(listed(snapshot["multiWritableFields"], "album"));
    EXPECT_TRUE(hasWarning(snapshot, "TCON: Empty text; preserved"));
    EXPECT_TRUE(hasWarning(snapshot, "COMM: Unavailable comment; preserved"));
    EXPECT_EQ(snapshot["fields"]["comment"], "");
    EXPECT_TRUE(hasWarning(snapshot, "TCOM: Unsupported ID3 text encoding; preserved"));
    EXPECT_EQ(snapshot["customWritable"], false);
    EXPECT_EQ(snapshot["custom"], Value::array()) << "a flagged user text is not listed";
    // The raw list still shows the frame whose field is blank. Its 7 bytes are the encoding byte
    // and the six letters of "Hidden", and flags gives the status byte first, then the format byte
    // 8.
    EXPECT_EQ(snapshot["raw"][0], Value::object({{"key", "TALB"}, {"bytes", 7}, {"flags", Value::array({0, 8})}}));
}

// The described comment comes first in the tag and must still be passed over. The surrounding
// spaces of the chosen one are trimmed.
TEST(RichInspection, CommentTakesTheUndescribedOne) {
    Value snapshot = inspectBytes(tagBytes(4, {comment("note", "described"), comment("", " plain ")}));
    EXPECT_EQ(snapshot["fields"]["comment"], "plain");
    EXPECT_EQ(snapshot["multiple"]["comment"], Value::array({"plain"}));
}

TEST(RichInspection, ListsPicturesWithPlaceholdersForUnreadableOnes) {
    const Bytes png = pngOf(64, 64);
    TestFrame flagged = picture("image/png", 3, "x", png);
    flagged.status = 0x20;
    // One byte above 8 MiB, which is 8388608.
    Bytes big = pngOf(64, 64, 8388609);
    // The title sits at position 0, so the first picture has sourceIndex 1: the index counts all
    // frames, not just pictures. The hand-made APIC ends after the MIME terminator and so has no
    // type byte.
    Value snapshot = inspect(4, {textFrame("TIT2", "t"), picture("image/png", 3, " Front ", png), flagged,
                                 {"APIC", concat({{3}, bytesOf("image/png"), {0}})}, picture("image/png", 4, "big", big),
                                 picture("image/gif", 5, "gif", bytesOf("GIF89a"))});
    const Value& art = snapshot["artwork"];
    ASSERT_EQ(art.size(), 5u);
    EXPECT_EQ(art[0], Value::object({{"mime", "image/png"}, {"type", 3}, {"description", "Front"},
                                     {"data", tagsmith::base64::encode(png)}, {"sourceIndex", 1}, {"readOnly", false}}));
    // Nothing is taken from the flagged frame: its real type 3 and MIME are replaced by 0 and an
    // empty text. The entry still holds its place, so the later pictures keep their positions in
    // the list.
    EXPECT_EQ(art[1], Value::object({{"sourceIndex", 2}, {"readOnly", true}, {"mime", ""}, {"type", 0},
                                     {"description", "Unsupported picture frame"}, {"data", ""}}));
    EXPECT_EQ(art[1].begin().key(), "sourceIndex");
    EXPECT_EQ(art[2]["sourceIndex"], 3);
    EXPECT_EQ(art[3]["readOnly"], true) << "above 8 MiB";
    EXPECT_EQ(art[3]["sourceIndex"], 4);
    EXPECT_EQ(art[4]["readOnly"], true) << "not an image the editors preview";
    EXPECT_TRUE(hasWarning(snapshot, "Flagged picture preserved without preview"));
    EXPECT_TRUE(hasWarning(snapshot, "Missing picture type"));
}

TEST(RichInspection, BoundsWhatItLists) {
    std::vector<TestFrame> frames;
    // 599 PRIV frames put LATE at position 599, well past the 512 entries the raw list keeps.
    for (int i = 0; i < 599; ++i) frames.push_back({"PRIV", bytesOf("x")});
    frames.push_back(userText("LATE", "found"));
    Value many = inspect(4, frames);
    EXPECT_EQ(many["raw"].size(), 512u);
    ASSERT_EQ(many["custom"].size(), 1u) << "frames beyond the raw limit are still read";
    EXPECT_EQ(many["custom"][0]["key"], "LATE");

    std::string seventy, longValue(5000, 'v');
    // The separator goes before every number but the first, giving 70 values without an empty one
    // at either end. It is built as a one-character string because the literal "\0" would append
    // nothing.
    for (int i = 0; i < 70; ++i) seventy += (i ? std::string(1, '\0') : "") + std::to_string(i);
    Value cut = inspect(4, {userText("SEVENTY", seventy), userText("LONG", longValue),
                            textFrame("TPE1", std::string(5000, 'a'))});
    // The list stops at 64 of the 70 values, and the entry becomes read only because it no longer
    // shows all that the frame holds.
    EXPECT_EQ(cut["custom"][0]["values"].size(), 64u);
    EXPECT_EQ(cut["custom"][0]["readOnly"], true);
    // The same text is cut at two lengths: 4096 characters in values and 1024 in the shorter
    // value.
    EXPECT_EQ(cut["custom"][1]["values"][0].get<std::string>().size(), 4096u);
    EXPECT_EQ(cut["custom"][1]["value"].get<std::string>().size(), 1024u);
    EXPECT_EQ(cut["custom"][1]["readOnly"], true);
    EXPECT_EQ(cut["fields"]["artist"].get<std::string>().size(), 5000u) << "fields are not cut";
    EXPECT_EQ(cut["multiple"]["artist"][0].get<std::string>().size(), 4096u);

    // Cuts count characters, never splitting one.
    Value wide = inspect(4, {userText("WIDE", std::string(2000, 'a').replace(1023, 1, "\u00e9"))});
    // The two-byte letter is the 1024th character, so the kept text is 1023 + 2 = 1025 bytes. A
    // cut at 1024 bytes would have left half of it.
    EXPECT_EQ(wide["custom"][0]["value"].get<std::string>().size(), 1025u);

    std::vector<TestFrame> warned;
    // Each empty TCON raises a warning of its own, so 200 of them overrun the limit of 128.
    for (int i = 0; i < 200; ++i) warned.push_back({"TCON", {}});
    Value capped = inspect(4, warned);
    EXPECT_EQ(capped["warnings"].size(), 128u);
}

TEST(RichInspection, ChapterAndLyricFramesAreProtected) {
    // Flagged frames are never decoded.
    Value snapshot = inspect(4, {{"CHAP", concat({bytesOf("ch1"), {0}, Bytes(16, 0)}), 0, 0x40},
                                 {"USLT", concat({{3}, bytesOf("eng"), {0}}), 0x40, 0}});
    // A single flagged chapter makes all chapters unwritable, yet it is still counted and listed.
    // The flagged lyrics frame below is read only by itself and leaves lyricsWritable true.
    EXPECT_EQ(snapshot["chaptersWritable"], false);
    EXPECT_EQ(snapshot["chapterRecordCount"], 1);
    ASSERT_EQ(snapshot["chapters"].size(), 1u);
    EXPECT_EQ(snapshot["chapters"][0]["kind"], "chapter");
    EXPECT_EQ(snapshot["chapters"][0]["readOnly"], true);
    EXPECT_TRUE(hasWarning(snapshot, "Chapters protected: Opaque chapter identities prevent graph editing"));
    // This is the frame's position in the tag, where CHAP takes 0, not its place in the lyrics
    // list.
    EXPECT_EQ(snapshot["lyrics"][0]["sourceIndex"], 1);
    EXPECT_EQ(snapshot["lyrics"][0]["readOnly"], true);
    EXPECT_EQ(snapshot["lyricsWritable"], true);
}

}  // namespace
