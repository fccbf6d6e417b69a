#include "chapters/offset_relocation.h"

#include <algorithm>

#include "chapters/chapter_frame_records.h"
#include "lib/basic_fields_reader.h"

namespace tagsmith::chapters {

namespace {

constexpr uint32_t kNoOffset = 0xFFFFFFFF;

uint32_t readBigEndian(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void writeBigEndian(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace

Status relocate_offsets(const lib::ParsedId3Tag& original, Bytes& newTag) {
    if (newTag.size() == original.tagSize || std::none_of(original.frames.begin(), original.frames.end(), isChapterFrame))
        return Done{};
    auto parsed = lib::readBasicFields(newTag);
    if (!parsed) return parsed.failure();
    const uint64_t oldSize = original.tagSize;
    const uint64_t newSize = newTag.size();
    size_t framePosition = 10;
    for (const auto& frame : parsed->frames) {
        const size_t here = framePosition;
        framePosition += frame.raw.size();
        if (!isChapterFrame(frame)) continue;
        auto terminator = std::find(frame.body.begin(), frame.body.end(), uint8_t{0});
        if (terminator == frame.body.end()) return fail("Unterminated chapter ID");
        if (frame.statusFlags != 0 || frame.formatFlags != 0) return fail("Cannot relocate flagged chapter data");
        if (frame.id == "CTOC") continue;
        const size_t afterId = static_cast<size_t>(terminator - frame.body.begin()) + 1;
        if (frame.body.size() - afterId < 16) return fail("Cannot relocate truncated chapter data");
        for (size_t field = 8; field <= 12; field += 4) {
            uint8_t* at = newTag.data() + here + 10 + afterId + field;
            const uint32_t offset = readBigEndian(at);
            if (offset == kNoOffset) continue;
            if (offset < oldSize) return fail("Chapter byte offset points inside original metadata");
            const uint64_t moved = offset + newSize - oldSize;
            if (moved > kNoOffset) return fail("Relocated chapter byte offset overflows");
            if (moved == kNoOffset) return fail("Relocated chapter offset collides with ignore sentinel");
            writeBigEndian(at, static_cast<uint32_t>(moved));
        }
    }
    return Done{};
}

}  // namespace tagsmith::chapters
