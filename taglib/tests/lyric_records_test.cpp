// Lyric frames read into records: every reason a frame stays protected,
// the duplicate rule, the 64-record limit and UTF-16 byte orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "id3_tag_builder.h"
#include "lyrics/lyric_records.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using namespace tagsmith::testing;
namespace lyrics = tagsmith::lyrics;

// Writes the high byte first, as SYLT times are stored: 258 becomes 0, 0, 1, 2.
Bytes be32(uint32_t n) { return {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}; }

// The language is a parameter so that a test can put an invalid code into an otherwise well-formed
// frame.
TestFrame uslt(const std::string& description, const std::string& text, const std::string& language = "eng") {
    return {"USLT", concat({{3}, bytesOf(language), bytesOf(description), {0}, bytesOf(text)})};
}

// UTF-8 cues of (text, time).
TestFrame sylt(const std::string& description, const std::vector<std::pair<std::string, uint32_t>>& cues,
               uint8_t format = 2, uint8_t contentType = 1) {
    // With no cues the body stops after the description's NUL. The tests use this bare header as a
    // valid start to which they append a broken cue.
    Bytes body = concat({{3}, bytesOf("eng"), {format, contentType}, bytesOf(description), {0}});
    for (const auto& [text, time] : cues) body = concat({body, bytesOf(text), {0}, be32(time)});
    return {"SYLT", body};
}

// Returns the whole inspection, which holds writable, limited and recordCount beside the record
// list.
Value records(int version, const std::vector<TestFrame>& frames) { return lyrics::validate_records(parsedTag(version, frames)); }

// Comparing the dumped string pins the order of the keys as well as the values. The title frame is
// frame 0, so the source indexes start at 1, and recordCount is 2 because it counts lyric frames
// alone. The equal times of "a" and "b" count as sorted.
TEST(LyricRecords, ReadsPlainAndSynchronizedFramesInKeyOrder) {
    Value inspection = records(4, {textFrame("TIT2", "t"), uslt("verse", "la la"), sylt("", {{"a", 0}, {"b", 0}, {"c", 5}})});
    EXPECT_EQ(inspection.dump(),
              R"({"records":[{"kind":"plain","language":"eng","description":"verse","sourceIndex":1,"readOnly":false,"text":"la la"},)"
              R"({"kind":"synchronized","language":"eng","description":"","sourceIndex":2,"readOnly":false,"timestampFormat":2,)"
              R"("contentType":1,"cues":[{"time":0,"text":"a"},{"time":0,"text":"b"},{"time":5,"text":"c"}]}],)"
              R"("writable":true,"limited":false,"recordCount":2})");
}

TEST(LyricRecords, UnreadableFramesBecomeOpaqueWithTheirReason) {
    struct Case {
        const char* name;
        int version;
        TestFrame frame;
        const char* reason;
    };
    // Each frame breaks one rule. The short SYLT body ends before its content type, and the
    // truncated time has three bytes where four are needed. The huge body is a 5-byte header plus
    // 279549 bytes of text, 279554 in all. The unsorted times fall from 5 to 4, and the two long
    // cue texts add up to 70000 bytes.
    const Case cases[] = {
        {"flagged", 4, {"USLT", uslt("", "x").body, 0, 0x40}, "Flagged lyrics are preserved without decoding"},
        {"short USLT", 4, {"USLT", {3, 'e', 'n'}}, "Truncated or over-limit lyrics frame"},
        {"short SYLT", 4, {"SYLT", {3, 'e', 'n', 'g', 2}}, "Truncated or over-limit lyrics frame"},
        {"huge body", 4, {"USLT", concat({uslt("", "").body, Bytes(279549, 'a')})}, "Truncated or over-limit lyrics frame"},
        {"UTF-8 under ID3v2.3", 3, uslt("", "x"), "Lyrics encoding is not valid for this ID3 version"},
        {"encoding 2 under ID3v2.3", 3, {"USLT", concat({{2}, bytesOf("eng"), {0, 0}})}, "Lyrics encoding is not valid for this ID3 version"},
        {"encoding 4", 4, {"USLT", concat({{4}, bytesOf("eng"), {0}})}, "Lyrics encoding is not valid for this ID3 version"},
        {"language not UTF-8", 4, {"USLT", {3, 0xFF, 'n', 'g', 0}}, "Invalid lyric language"},
        {"language digits", 4, uslt("", "x", "en1"), "Use a three-letter language code, or XXX for unknown"},
        {"timestamp format 3", 4, sylt("", {}, 3), "Unknown lyric timestamp format or content type"},
        {"content type 7 under ID3v2.3", 3, {"SYLT", {1, 'e', 'n', 'g', 2, 7, 0xFF, 0xFE, 0, 0}}, "Unknown lyric timestamp format or content type"},
        {"no description terminator", 4, {"USLT", concat({{3}, bytesOf("engdesc")})}, "Missing text terminator"},
        {"description over 1024 bytes", 4, uslt(std::string(1025, 'd'), ""), "Lyrics text must be at most 1024 UTF-8 bytes with no NUL"},
        {"bad UTF-8 text", 4, {"USLT", concat({{3}, bytesOf("eng"), {0, 0xC3}})}, "Invalid UTF-8 ID3 text"},
        {"cue without terminator", 4, {"SYLT", concat({sylt("", {}).body, bytesOf("abc")})}, "Missing text terminator"},
        {"truncated time", 4, {"SYLT", concat({sylt("", {}).body, bytesOf("a"), {0, 0, 0, 1}})}, "Truncated lyrics timestamp"},
        {"unsorted cues", 4, sylt("", {{"a", 5}, {"b", 4}}), "Unsorted lyrics timestamps are preserved without editing"},
        {"cue texts over 64 KiB", 4, sylt("", {{std::string(40000, 'a'), 0}, {std::string(30000, 'b'), 1}}), "Lyrics exceed 65536 text bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The title frame in front makes the expected sourceIndex 1, which differs from the
        // record's place in the list, so a mix-up of the two would show.
        Value record = records(c.version, {textFrame("TIT2", "t"), c.frame})["records"][0];
        // The whole object is compared, so an opaque record must not carry fields that were
        // decoded before the failure, such as a language that was still readable. The kind comes
        // from the frame id, not from the body.
        EXPECT_EQ(record, Value::object({{"sourceIndex", 1},
                                         {"kind", c.frame.id == "USLT" ? "plain" : "synchronized"},
                                         {"readOnly", true},
                                         {"reason", c.reason}}));
    }
}

TEST(LyricRecords, CueCountIsBounded) {
    // All 4096 cues have time 1 and empty text, so neither the order nor the text limit can
    // interfere with the count.
    std::vector<std::pair<std::string, uint32_t>> cues(4096, {"", 1});
    EXPECT_EQ(records(4, {sylt("", cues)})["records"][0]["readOnly"], false);
    // Time 2 keeps the list sorted, which leaves the 4097th cue as the sole reason for the
    // refusal.
    cues.push_back({"", 2});
    EXPECT_EQ(records(4, {sylt("", cues)})["records"][0]["reason"], "Lyrics exceed 4096 cues");
}

// Protected does not mean opaque. These records are decoded in full so they can be shown, and
// readOnly and reason tell the editor to leave them alone.
TEST(LyricRecords, MpegFrameTimeAndDuplicatesAreProtectedButRead) {
    Value list = records(4, {sylt("d", {{"a", 1}}, 1), sylt("same", {{"x", 1}}), sylt("same", {{"y", 2}}), uslt("same", "z")})["records"];
    EXPECT_EQ(list[0]["readOnly"], true);
    EXPECT_EQ(list[0]["reason"], "MPEG-frame timestamps require explicit time conversion");
    EXPECT_EQ(list[0]["cues"][0]["text"], "a");
    // Both members of the pair are marked, not just the later one, although their cues differ. The
    // match rests on kind, language and description.
    for (int i : {1, 2}) {
        EXPECT_EQ(list[i]["readOnly"], true);
        EXPECT_EQ(list[i]["reason"], "Duplicate language/description records require explicit resolution");
        EXPECT_EQ(list[i].back(), list[i]["reason"]) << "the reason is appended last";
    }
    EXPECT_EQ(list[3]["readOnly"], false) << "a plain and a synchronized record never match";
}

TEST(LyricRecords, UnmarkedUtf16CuesTakeTheDescriptionsByteOrder) {
    // Big-endian mark on the description only; the cue text "hi" has none.
    Bytes body = concat({{1}, bytesOf("eng"), {2, 1}, {0xFE, 0xFF, 0, 'd', 0, 0}, {0, 'h', 0, 'i', 0, 0}, be32(7)});
    // The cue must inherit the big-endian order of the description. Read as little-endian, the
    // bytes 00 68 would give U+6800 in place of "h".
    Value record = records(3, {{"SYLT", body}})["records"][0];
    EXPECT_EQ(record["description"], "d");
    EXPECT_EQ(record["cues"][0], Value::object({{"time", 7}, {"text", "hi"}}));
}

TEST(LyricRecords, OnlyTheFirst64FramesAreRead) {
    std::vector<TestFrame> frames;
    // Distinct descriptions, d0 to d64, keep the duplicate rule out of this test.
    for (int i = 0; i < 65; ++i) frames.push_back(uslt("d" + std::to_string(i), "x"));
    Value inspection = records(4, frames);
    EXPECT_EQ(inspection["records"].size(), 64u);
    // The list is cut at 64, so an edit based on it would not cover the last frame. Writable turns
    // false to prevent that, while recordCount still reports all 65.
    EXPECT_EQ(inspection["writable"], false);
    EXPECT_EQ(inspection["limited"], true);
    EXPECT_EQ(inspection["recordCount"], 65);
}

}  // namespace
