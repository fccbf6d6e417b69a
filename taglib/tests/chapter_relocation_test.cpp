// Chapter byte offsets moved after a rewrite: with the size of a leading
// tag, and with the rewritten spans of a DSDIFF file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chapter_frames_builder.h"
#include "chapters/offset_relocation.h"
#include "lib/basic_fields_reader.h"
#include "lib/big_endian.h"

namespace {

using tagsmith::Bytes;
using namespace tagsmith::testing;
namespace chapters = tagsmith::chapters;

// A tag of exactly size bytes: TIT2, then one frame, then padding.
Bytes tagOfSize(size_t size, const TestFrame& frame) {
    // Builds a tag as it was before a rewrite and as it is after, lets the relocation patch the
    // chapter offsets in the rewritten bytes, and reads them back from a fixed position. For a
    // leading tag the shift is the difference between the two tag sizes. For DSDIFF the shift is
    // the sum over the replaced spans before the offset, and the offset must lie in a sound
    // payload first. Results and errors both come back as text, so one comparison covers either.
    Bytes tag = tagBytes(4, {textFrame("TIT2", "t"), frame});
    // The unpadded tag is measured first and padding fills the rest. The size asked for must not
    // be smaller than that, or the unsigned subtraction wraps.
    return tagBytes(4, {textFrame("TIT2", "t"), frame}, size - tag.size());
}

tagsmith::lib::ParsedId3Tag parsed(const Bytes& bytes) { return *tagsmith::lib::readBasicFields(bytes); }

// The two offsets of the CHAP frame "c1" that follows the TIT2 frame "t".
std::pair<uint32_t, uint32_t> offsetsOf(const Bytes& tag) {
    // Tag header 10, TIT2 frame 12 (header, encoding byte, "t"), CHAP header 10, "c1" with its NUL
    // 3, two times 8: the offsets start at byte 43. A longer title text or ID would move them.
    const size_t at = 10 + 12 + 10 + 3 + 8;
    return {tagsmith::lib::readBigEndian32(tag.data() + at), tagsmith::lib::readBigEndian32(tag.data() + at + 4)};
}

std::string relocate(size_t oldSize, size_t newSize, uint32_t startOffset, uint32_t endOffset, uint8_t format = 0) {
    const TestFrame frame{"CHAP", chapBody("c1", 0, 1, titleSubframe("x"), startOffset, endOffset), 0, format};
    // The rewritten tag still holds the old offsets, as a rewrite copies the frame unchanged.
    // Relocation then edits these bytes in place.
    Bytes rewritten = tagOfSize(newSize, frame);
    auto status = chapters::relocate_offsets(parsed(tagOfSize(oldSize, frame)), rewritten);
    if (!status) return status.error();
    auto [start, end] = offsetsOf(rewritten);
    return std::to_string(start) + " " + std::to_string(end);
}

TEST(ChapterRelocation, MovesOffsetsByTheTagsGrowth) {
    EXPECT_EQ(relocate(4096, 8192, 5000, 0xFFFFFFFF), "9096 4294967295");
    // Shrinking by 4096 gives 10000 - 4096 = 5904 and 9000 - 4096 = 4904. An end offset below the
    // start offset is no reason to refuse.
    EXPECT_EQ(relocate(8192, 4096, 10000, 9000), "5904 4904");
    EXPECT_EQ(relocate(4096, 4096, 12, 0), "12 0") << "an unchanged size reads nothing";
    EXPECT_EQ(relocate(4096, 8192, 4095, 5000), "Chapter byte offset points inside original metadata");
    // 0xFFFFFFFF - 4095 + 4096 is 2^32, one too many for the field. The next line lands exactly on
    // 0xFFFFFFFF, which fits but would read as "no offset".
    EXPECT_EQ(relocate(4096, 8192, 0xFFFFFFFF - 4095, 0xFFFFFFFF), "Relocated chapter byte offset overflows");
    EXPECT_EQ(relocate(4096, 8192, 0xFFFFFFFF - 4096, 0xFFFFFFFF), "Relocated chapter offset collides with ignore sentinel");
    EXPECT_EQ(relocate(4096, 8192, 5000, 5000, 0x40), "Cannot relocate flagged chapter data");
    // The flagged frame passes when the size is unchanged, because there is nothing to move.
    EXPECT_EQ(relocate(4096, 4096, 5000, 5000, 0x40), "5000 5000");
}

TEST(ChapterRelocation, RefusesChapterFramesThatDoNotRead) {
    auto refusal = [](const TestFrame& frame) {
        Bytes rewritten = tagOfSize(8192, frame);
        auto status = chapters::relocate_offsets(parsed(tagOfSize(4096, frame)), rewritten);
        return status.ok() ? "relocated" : status.error();
    };
    // A table has no offsets but must still parse. Its child c1 does not exist in the tag, and
    // that is accepted, as the graph is not checked here.
    EXPECT_EQ(refusal({"CTOC", ctocBody("t", 0, {"c1"})}), "relocated");
    EXPECT_EQ(refusal({"CTOC", concat({bytesOf("t"), {0, 0, 2}, bytesOf("c1"), {0}})}), "Unterminated chapter ID");
    EXPECT_EQ(refusal({"CTOC", ctocBody("t", 4, {"c1"})}), "Invalid TOC flags or child count");
    EXPECT_EQ(refusal({"CHAP", concat({bytesOf("c"), {0}, Bytes(15, 1)})}), "Cannot relocate truncated chapter data");
    EXPECT_EQ(refusal({"CHAP", chapBody("c", 0, 1, subframe("tit2", {3}))}), "Invalid chapter subframe ID");
    EXPECT_EQ(refusal({"CHAP", bytesOf("c")}), "Unterminated chapter ID");
}

std::string relocateDff(uint32_t offset, const std::vector<chapters::SoundExtent>& sound,
                        const std::vector<chapters::ReplacedSpan>& spans) {
    // The end offset is left unset so that the start offset alone decides the result.
    Bytes tag = tagBytes(4, {textFrame("TIT2", "t"), {"CHAP", chapBody("c1", 0, 1, {}, offset, 0xFFFFFFFF)}});
    auto status = chapters::relocate_dff_offsets(tag, sound, spans);
    return status.ok() ? std::to_string(offsetsOf(tag).first) : status.error();
}

TEST(ChapterRelocation, DsdiffOffsetsFollowTheReplacedSpans) {
    // The payload begins after the 12-byte chunk header, at 88 + 12 = 100, and ends at 1100. Both
    // ends are accepted; 99 and 1101 are not.
    const std::vector<chapters::SoundExtent> sound{{88, 1000}};
    const std::string outside = "DFF chapter byte offset lies outside sound payload";
    EXPECT_EQ(relocateDff(100, sound, {}), "100");
    EXPECT_EQ(relocateDff(1100, sound, {}), "1100");
    EXPECT_EQ(relocateDff(99, sound, {}), outside);
    EXPECT_EQ(relocateDff(1101, sound, {}), outside);
    // A span is position, old length, new length. Replacing 20 bytes at 40 with 36 adds 16, so 500
    // becomes 516, while the span at 2000 below lies behind the offset and adds nothing.
    EXPECT_EQ(relocateDff(500, sound, {{40, 20, 36}}), "516");
    EXPECT_EQ(relocateDff(500, sound, {{2000, 20, 36}}), "500");
    EXPECT_EQ(relocateDff(500, sound, {{480, 20, 0}, {40, 20, 36}}), "496") << "a span ending at the offset counts";
    // The two spans remove 150 bytes before offset 100, and the result of -50 is refused.
    EXPECT_EQ(relocateDff(100, sound, {{0, 100, 0}, {0, 50, 0}}), "DFF relocated offset exceeds bounds");
    // Adding 2 gives exactly 2^32 and adding 3 in the next line goes beyond it, and the two have
    // different messages.
    EXPECT_EQ(relocateDff(0xFFFFFFFE, {{0, 0xFFFFFFFF}}, {{0, 1, 3}}), "DFF chapter offset overflows");
    EXPECT_EQ(relocateDff(0xFFFFFFFE, {{0, 0xFFFFFFFF}}, {{0, 1, 4}}), "DFF relocated offset exceeds bounds");
    EXPECT_EQ(relocateDff(0xFFFFFFFD, {{0, 0xFFFFFFFF}}, {{0, 1, 3}}), "Relocated chapter offset collides with ignore sentinel");
    EXPECT_EQ(relocateDff(0xFFFFFFFF, {}, {}), "4294967295") << "no offset needs no sound";
    EXPECT_EQ(relocateDff(500, {}, {}), outside);
}

}  // namespace
