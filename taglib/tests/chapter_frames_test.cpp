// CHAP and CTOC frames read into chapter records: the record forms, the
// element-ID rule, sub-frames and every refusal.
#include <gtest/gtest.h>

#include <string>

#include "base64/base64.h"
#include "chapter_frames_builder.h"
#include "chapters/chapter_frame_parser.h"
#include "chapters/element_id.h"
#include "structured/json_reader.h"

namespace {

using tagsmith::Bytes;
using tagsmith::structured::Value;
using namespace tagsmith::testing;
namespace chapters = tagsmith::chapters;

// Turns a hand-built frame into the record the chapter parser takes, then checks the JSON record
// or the error text that comes back. Source index 7 is fixed and must reappear in the output,
// while the version decides how sub-frame sizes and title encodings are read. The error helper
// folds both outcomes into one string, with "read" for success, so acceptances and refusals
// compare alike. The element-ID functions are also called directly, without a frame around them.
tagsmith::Outcome<Value> parse(const TestFrame& frame, int version = 4) {
    tagsmith::lib::Id3FrameRecord record;
    record.id = frame.id;
    record.body = frame.body;
    record.statusFlags = frame.status;
    record.formatFlags = frame.format;
    return chapters::parse_frames(record, 7, version);
}

std::string error(const TestFrame& frame, int version = 4) {
    auto record = parse(frame, version);
    return record.ok() ? "read" : record.error();
}

TEST(ChapterFrames, ReadsBothRecordForms) {
    auto chapter = parse({"CHAP", chapBody("c1", 0, 0, titleSubframe("Intro"), 0xFFFFFFFE)});
    ASSERT_TRUE(chapter.ok()) << chapter.error();
    // Only 0xFFFFFFFF means "no offset" and becomes null. The start offset 0xFFFFFFFE, one below
    // it, stays the number 4294967294.
    EXPECT_EQ(chapter->dump(), R"({"sourceIndex":7,"readOnly":false,"elementId":"c1","kind":"chapter","startTime":0,"endTime":0,)"
                               R"("startOffset":4294967294,"endOffset":null,"title":"Intro","titlePresent":true,"extraFrames":""})");
    // Flags 3 sets both bits, top-level and ordered. The child's single Latin-1 byte E9 comes out
    // as the two-byte UTF-8 "é".
    auto table = parse({"CTOC", ctocBody("toc", 3, {"c1", "c\xE9"})});
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(table->dump(), R"({"sourceIndex":7,"readOnly":false,"elementId":"toc","kind":"toc","topLevel":true,"ordered":true,)"
                             R"("children":["c1","cé"],"title":"","titlePresent":false,"extraFrames":""})");
    // Flags 2 leaves bit 0 clear, and that bit is the ordered one.
    EXPECT_EQ((*parse({"CTOC", ctocBody("t", 2, {"a"})}))["ordered"], false);
}

TEST(ChapterFrames, KeepsOtherSubframesAndPaddingAsExtraBytes) {
    const Bytes apic = subframe("APIC", Bytes(20, 'p'));
    const Bytes padding(4, 0);
    // The title moves out of the extra bytes wherever it stood.
    auto record = parse({"CHAP", chapBody("c", 1, 2, concat({apic, titleSubframe(""), padding}))});
    ASSERT_TRUE(record.ok()) << record.error();
    // What remains keeps its order and its exact bytes, sub-frame headers and padding included, so
    // the frame can be written again from the base64 text.
    EXPECT_EQ((*record)["extraFrames"], tagsmith::base64::encode(concat({apic, padding})));
    // An empty title still counts as present, which is why the record needs titlePresent beside
    // title.
    EXPECT_EQ((*record)["title"], "");
    EXPECT_EQ((*record)["titlePresent"], true);
    // A zero byte followed by others is no padding.
    EXPECT_EQ(error({"CHAP", chapBody("c", 1, 2, concat({apic, {0, 1}}))}), "Truncated/over-limit chapter subframes");
    // Here 13 bytes remain, enough for a 10-byte sub-frame header, so the complaint is about the
    // ID starting with a zero byte and not about truncation.
    EXPECT_EQ(error({"CHAP", chapBody("c", 1, 2, concat({apic, {0}, Bytes(12, 1)}))}), "Invalid chapter subframe ID");
}

TEST(ChapterFrames, ReadsTitlesInEveryEncodingTheVersionAllows) {
    // Encoding 1, the little-endian byte order mark FF FE, "Hi" in two-byte units, and a two-byte
    // terminator that must not end up in the title.
    const Bytes utf16 = {1, 0xFF, 0xFE, 'H', 0, 'i', 0, 0, 0};
    EXPECT_EQ((*parse({"CHAP", chapBody("c", 0, 1, subframe("TIT2", utf16, 3))}, 3))["title"], "Hi");
    // Encodings 2 (UTF-16BE without a mark) and 3 (UTF-8) exist only from ID3v2.4 on, so version 3
    // refuses both. The same encoding 2 body reads as "x" under version 4 below.
    EXPECT_EQ(error({"CHAP", chapBody("c", 0, 1, subframe("TIT2", {3, 'x'}, 3))}, 3), "Invalid chapter title encoding");
    EXPECT_EQ(error({"CHAP", chapBody("c", 0, 1, subframe("TIT2", {2, 0, 'x'}, 3))}, 3), "Invalid chapter title encoding");
    EXPECT_EQ((*parse({"CHAP", chapBody("c", 0, 1, subframe("TIT2", {2, 0, 'x'}))}))["title"], "x");
    EXPECT_EQ(error({"CHAP", chapBody("c", 0, 1, subframe("TIT2", {4, 'x'}))}), "Invalid chapter title encoding");
    EXPECT_EQ(error({"CHAP", chapBody("c", 0, 1, subframe("TIT2", {1, 'x', 0}))}), "UTF-16 ID3 text requires a BOM");
    // The explicit length 3 keeps the NUL inside the string. Text after a NUL is refused, not
    // silently cut to "A".
    EXPECT_EQ(error({"CHAP", chapBody("c", 0, 1, titleSubframe(std::string("A\0B", 3)))}), "Chapter title exceeds text bounds");
    // The title bound is 65536 bytes inclusive; one byte more is refused.
    EXPECT_EQ(error({"CHAP", chapBody("c", 0, 1, titleSubframe(std::string(65536, 't')))}), "read");
    EXPECT_EQ(error({"CHAP", chapBody("c", 0, 1, titleSubframe(std::string(65537, 't')))}), "Chapter title exceeds text bounds");
}

TEST(ChapterFrames, SubframeSizesFollowTheTagVersion) {
    // 00 00 01 00 is 128 bytes syncsafe and 256 plain.
    const Bytes header = concat({bytesOf("PRIV"), {0, 0, 1, 0, 0, 0}});
    EXPECT_EQ(error({"CHAP", chapBody("c", 0, 1, concat({header, Bytes(128, 1)}))}, 4), "read");
    // Version 3 takes the size as 256 while only 128 bytes follow, so the sub-frame would run past
    // the end of the body.
    EXPECT_EQ(error({"CHAP", chapBody("c", 0, 1, concat({header, Bytes(128, 1)}))}, 3), "Invalid chapter subframe extent");
    EXPECT_EQ(error({"CHAP", chapBody("c", 0, 1, concat({header, Bytes(256, 1)}))}, 3), "read");
    const Bytes topBit = concat({bytesOf("PRIV"), {0, 0, 0, 0x80, 0, 0}, Bytes(128, 1)});
    // A syncsafe byte holds seven bits, so 0x80 is malformed in version 4. As a plain version 3
    // number it is 128, matching the bytes that follow.
    EXPECT_EQ(error({"CHAP", chapBody("c", 0, 1, topBit)}, 4), "Invalid ID3 syncsafe size");
    EXPECT_EQ(error({"CHAP", chapBody("c", 0, 1, topBit)}, 3), "read");
}

TEST(ChapterFrames, AtMost256Subframes) {
    Bytes subframes;
    for (int i = 0; i < 256; ++i) subframes = concat({subframes, subframe("PRIV", {1})});
    EXPECT_EQ(error({"CHAP", chapBody("c", 0, 1, subframes)}), "read");
    // The 257th sub-frame is well formed, so the count alone causes the refusal, under the message
    // shared with truncation.
    EXPECT_EQ(error({"CHAP", chapBody("c", 0, 1, concat({subframes, subframe("PRIV", {1})}))}),
              "Truncated/over-limit chapter subframes");
}

TEST(ChapterFrames, RefusesWithTheFirstProblem) {
    struct Case {
        const char* name;
        TestFrame frame;
        const char* error;
    };
    // The timing case has 15 bytes where four 32-bit numbers need 16. The table announcing two
    // children holds one, so the search for the second ID's terminator reaches the end of the
    // body.
    const Case cases[] = {
        {"format flag on a valid body", {"CHAP", chapBody("c", 0, 1), 0, 0x40}, "Flagged chapter frames remain protected"},
        {"status flag", {"CTOC", ctocBody("t", 0, {"c"}), 0x20, 0}, "Flagged chapter frames remain protected"},
        {"empty element ID", {"CHAP", chapBody("", 0, 1)}, "Chapter IDs need 1–255 non-NUL bytes"},
        {"256-byte element ID", {"CHAP", chapBody(std::string(256, 'i'), 0, 1)}, "Chapter IDs need 1–255 non-NUL bytes"},
        {"no terminator", {"CHAP", bytesOf("chapter")}, "Unterminated chapter ID"},
        {"short timing", {"CHAP", concat({bytesOf("c"), {0}, Bytes(15, 0)})}, "Truncated chapter timing/offsets"},
        {"end before start", {"CHAP", chapBody("c", 1000, 999)}, "Chapter end precedes its start"},
        {"TOC flags 4", {"CTOC", ctocBody("t", 4, {"c"})}, "Invalid TOC flags or child count"},
        {"TOC without children", {"CTOC", ctocBody("t", 0, {})}, "Invalid TOC flags or child count"},
        {"TOC without count", {"CTOC", concat({bytesOf("t"), {0, 1}})}, "Invalid TOC flags or child count"},
        {"TOC announcing two children", {"CTOC", concat({bytesOf("t"), {0, 0, 2}, bytesOf("c"), {0}})}, "Unterminated chapter ID"},
        {"lower-case sub-frame", {"CHAP", chapBody("c", 0, 1, subframe("tit2", {3, 'x'}))}, "Invalid chapter subframe ID"},
        {"empty sub-frame", {"CHAP", chapBody("c", 0, 1, subframe("PRIV", {}))}, "Invalid chapter subframe extent"},
        {"nested chapter", {"CTOC", ctocBody("t", 0, {"c"}, subframe("CHAP", chapBody("c", 0, 1)))}, "Nested chapter frames require explicit structural review"},
        {"two titles", {"CHAP", chapBody("c", 0, 1, concat({titleSubframe("a"), titleSubframe("b")}))}, "Multiple/flagged chapter titles require explicit resolution"},
        {"flagged title", {"CHAP", chapBody("c", 0, 1, subframe("TIT2", {3, 'a'}, 4, 1))}, "Multiple/flagged chapter titles require explicit resolution"},
    };
    for (const auto& c : cases) {
        // Names the failing row in the test output, since the rows share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error(c.frame), c.error);
    }
}

TEST(ChapterElementIds, OneRuleForTextsAndBytes) {
    // Text arrives as UTF-8 and leaves as Latin-1: C3 A9 is U+00E9 and fits in one byte, while the
    // euro sign, U+20AC, does not.
    EXPECT_EQ(*chapters::check_element_id("c\xC3\xA9"), (Bytes{'c', 0xE9}));
    EXPECT_EQ(chapters::check_element_id("\xE2\x82\xAC").error(), "Chapter IDs must use Latin-1 bytes");
    EXPECT_EQ(chapters::check_element_id(std::string("a\0b", 3)).error(), "Chapter IDs need 1–255 non-NUL bytes");
    EXPECT_TRUE(chapters::check_element_id(std::string(255, 'x')).ok());
    Bytes bytes = concat({bytesOf("id"), {0}, bytesOf("rest")});
    tagsmith::ByteSpan cursor = bytes;
    // Reading consumes the ID and its NUL, 3 of the 7 bytes, and leaves the cursor on "rest", so
    // calls can follow one another through a body.
    EXPECT_EQ(*chapters::read_element_id(cursor), "id");
    EXPECT_EQ(cursor.size(), 4u);
}

}  // namespace
