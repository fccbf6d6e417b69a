// Core-side adapter of the companion key entry: the key that decides which
// files beside a media file belong to the same song.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zarn::core {

// The companion key of a stem's UTF-8 bytes (an empty key for an empty stem).
// Throws std::invalid_argument when the entry refuses the byte range.
std::string lyricCompanionKey(const char* stem, uint64_t length);
inline std::string lyricCompanionKey(std::string_view stem) { return lyricCompanionKey(stem.data(), stem.size()); }

}  // namespace zarn::core
