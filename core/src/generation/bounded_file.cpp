/*
 * Reads a file in 4096-byte chunks into a string, giving up at the chunk that would pass the
 * limit.
 */
#include "generation/bounded_file.h"

#include "platform/native_path.h"
#include "platform/regular_file_reader.h"

namespace zarn::core {
namespace {
constexpr uint64_t kReadChunk = 4096;
}

std::optional<std::string> readBoundedFile(const std::string& path, uint64_t limit) {
    std::filesystem::path nativePath = widePathFromUtf8(path);
    RegularFileReader file;
    if (!file.open(nativePath)) return std::nullopt;
    std::string bytes;
    char chunk[kReadChunk];
    for (;;) {
        int64_t got = file.readFully(chunk, kReadChunk);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        // The bytes held never exceed `limit`, so the subtraction cannot wrap: with a limit of
        // 5000 and 4096 held, 905 more are refused.
        if (static_cast<uint64_t>(got) > limit - bytes.size()) return std::nullopt;
        bytes.append(chunk, static_cast<size_t>(got));
        if (static_cast<uint64_t>(got) < kReadChunk) break;
    }
    return bytes;
}

}  // namespace zarn::core
