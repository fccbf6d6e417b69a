/*
 * Adjusts the byte offsets stored in CHAP frames after the data in front of the audio has changed
 * length. Both public functions supply a rule that maps an old offset to a new one, and
 * moveOffsets applies it to the new tag in place. After a failure, offsets in earlier frames may
 * already be rewritten, so the caller must not use that tag.
 */
#include "chapters/offset_relocation.h"

#include <algorithm>

#include "chapters/chapter_frame_parser.h"
#include "chapters/chapter_frame_records.h"
#include "chapters/element_id.h"
#include "lib/basic_fields_reader.h"
#include "lib/big_endian.h"

namespace tagsmith::chapters {

namespace {

// Calls move(offset) for every CHAP offset that is not the sentinel, frame
// by frame, and writes back what it returns; chapter frames that do not
// read safely end the walk first.
template <class Move>
Status moveOffsets(Bytes& tag, Move&& move) {
    auto parsed = lib::readBasicFields(tag);
    if (!parsed) return parsed.failure();
    // Frames start after the ten-byte tag header.
    size_t framePosition = 10;
    for (const auto& frame : parsed->frames) {
        const size_t here = framePosition;
        // Advanced before any continue, so that skipped frames still count toward the position of
        // later ones.
        framePosition += frame.raw.size();
        if (!isChapterFrame(frame)) continue;
        ByteSpan cursor = frame.body;
        if (auto id = read_element_id(cursor); !id) return id.failure();
        if (frame.statusFlags != 0 || frame.formatFlags != 0) return fail("Cannot relocate flagged chapter data");
        if (frame.id == "CTOC") {
            // A CTOC holds no offsets; it is parsed only so that an unreadable one ends the walk.
            if (auto record = parse_frames(frame, 0, parsed->version); !record) return record.failure();
            continue;
        }
        // Four 32-bit values follow the ID: two times, then the two offsets at 8 and 12.
        if (cursor.size() < 16) return fail("Cannot relocate truncated chapter data");
        if (auto subframes = parse_subframes(cursor.subspan(16), parsed->version); !subframes) return subframes.failure();
        const size_t afterId = frame.body.size() - cursor.size();
        for (size_t field = 8; field <= 12; field += 4) {
            // The 10 skips the frame header. For a first frame with ID "ch1", afterId is 4 and the
            // first offset lies at 10 + 10 + 4 + 8 = 32.
            uint8_t* at = tag.data() + here + 10 + afterId + field;
            const uint32_t offset = lib::readBigEndian32(at);
            if (offset == kNoOffset) continue;
            Outcome<uint32_t> moved = move(offset);
            if (!moved) return moved.failure();
            lib::writeBigEndian32(at, *moved);
        }
    }
    return Done{};
}

}  // namespace

Status relocate_offsets(const lib::ParsedId3Tag& original, Bytes& newTag) {
    if (newTag.size() == original.tagSize || std::none_of(original.frames.begin(), original.frames.end(), isChapterFrame))
        return Done{};
    const uint64_t oldSize = original.tagSize;
    const uint64_t newSize = newTag.size();
    return moveOffsets(newTag, [&](uint32_t offset) -> Outcome<uint32_t> {
        if (offset < oldSize) return fail("Chapter byte offset points inside original metadata");
        // If the tag grows from 1000 to 1500 bytes, offset 5000 becomes 5500. The check above
        // keeps this from going below zero.
        const uint64_t moved = offset + newSize - oldSize;
        if (moved > kNoOffset) return fail("Relocated chapter byte offset overflows");
        if (moved == kNoOffset) return fail("Relocated chapter offset collides with ignore sentinel");
        return static_cast<uint32_t>(moved);
    });
}

Status relocate_dff_offsets(Bytes& newTag, const std::vector<SoundExtent>& sound, const std::vector<ReplacedSpan>& replaced) {
    constexpr int64_t kLimit = int64_t{1} << 32;
    constexpr uint64_t kMaxLength = uint64_t{1} << 48;
    return moveOffsets(newTag, [&](uint32_t offset) -> Outcome<uint32_t> {
        const bool inPayload = std::any_of(sound.begin(), sound.end(), [&](const SoundExtent& extent) {
            // The payload starts 12 bytes after the extent's position. Its end is included:
            // position 100 and size 50 allow 112 to 162.
            return offset >= extent.position + 12 && offset - (extent.position + 12) <= extent.size;
        });
        if (!inPayload) return fail("DFF chapter byte offset lies outside sound payload");
        int64_t moved = offset;
        for (const auto& span : replaced) {
            // Only spans that end at or before the old offset shift it. If 20 bytes at 40 become
            // 30, offset 60 moves to 70 and 59 stays. Comparing with the old offset, not the
            // running sum, makes the order of spans irrelevant.
            if (span.position > offset || span.oldLength > offset - span.position) continue;
            // Lengths beyond any file are refused rather than wrapped.
            if (span.newLength > kMaxLength || span.oldLength > kMaxLength) return fail("DFF relocated offset exceeds bounds");
            moved += static_cast<int64_t>(span.newLength) - static_cast<int64_t>(span.oldLength);
        }
        if (moved < 0 || moved > kLimit) return fail("DFF relocated offset exceeds bounds");
        if (moved == kLimit) return fail("DFF chapter offset overflows");
        if (moved == kNoOffset) return fail("Relocated chapter offset collides with ignore sentinel");
        return static_cast<uint32_t>(moved);
    });
}

}  // namespace tagsmith::chapters
