// Reads a whole small file (an index manifest, a song sidecar) with a byte
// limit, so an oversized or hostile file costs at most limit + 4096 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zarn::core {

// Nothing when the file cannot be opened or read, is not a regular file, or
// holds more than `limit` bytes; an empty file is an empty string. Throws
// std::system_error when the path is not UTF-8.
std::optional<std::string> readBoundedFile(const std::string& path, uint64_t limit);

}  // namespace zarn::core
