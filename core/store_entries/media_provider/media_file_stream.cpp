/*
 * Answers read, seek and length requests, chosen by number, on one open file. A seek only changes
 * the logical position; the descriptor follows at the next nonempty read, and only if the two
 * differ. Failures are returned as -1.
 */
#include "media_provider/media_file_stream.h"

#include <limits>

namespace zarn::core {
namespace {

constexpr int64_t kFailed = -1;
constexpr uint64_t kLargest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

int64_t readAt(MediaFileStream& stream, uint8_t* buffer, uint64_t length) {
    if (length == 0) return 0;
    if (buffer == nullptr) return kFailed;
    if (stream.filePosition != stream.position) {
        if (!stream.file.seek(stream.position).ok()) return kFailed;
        stream.filePosition = stream.position;
    }
    // Clamped so that the count fits the signed return value.
    auto count = stream.file.read(buffer, length < kLargest ? length : kLargest);
    if (!count.ok()) return kFailed;
    stream.position += *count;
    stream.filePosition = stream.position;
    return static_cast<int64_t>(*count);
}

// Origin 0 is the start, 1 the end and 2 the current position, which is not the order of SEEK_CUR
// and SEEK_END. In a 1000-byte file, offset -128 from origin 1 gives 872.
int64_t seekTo(MediaFileStream& stream, int64_t offset, uint64_t origin) {
    int64_t base = 0;
    switch (origin) {
        case 0:
            if (offset < 0) return kFailed;
            break;
        case 1:
            if (stream.file.size() > kLargest) return kFailed;
            base = static_cast<int64_t>(stream.file.size());
            break;
        case 2:
            base = static_cast<int64_t>(stream.position);
            break;
        default:
            return kFailed;
    }
    int64_t target = 0;
    // A target past the end is accepted; a refused seek leaves position as it was.
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return kFailed;
    stream.position = static_cast<uint64_t>(target);
    return target;
}

}  // namespace

int64_t mediaFileStream(void* context, uint32_t operation, int64_t offset, uint8_t* buffer,
                        uint64_t length) noexcept {
    auto& stream = *static_cast<MediaFileStream*>(context);
    switch (operation) {
        case 0:
            return readAt(stream, buffer, length);
        case 2:
            return seekTo(stream, offset, length);
        case 3:
            return stream.file.size() > kLargest ? kFailed : static_cast<int64_t>(stream.file.size());
        default:
            return kFailed;
    }
}

}  // namespace zarn::core
