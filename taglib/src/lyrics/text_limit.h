// The size rule of lyric descriptions and texts.
#pragma once

#include <cstddef>
#include <string_view>

#include "failure/outcome.h"

namespace tagsmith::lyrics {

inline constexpr size_t kDescriptionLimit = 1024;
inline constexpr size_t kTextLimit = 65536;

// At most limit UTF-8 bytes and no NUL, else "Lyrics text must be at most
// {limit} UTF-8 bytes with no NUL".
Status checkTextLimit(std::string_view text, size_t limit);

}  // namespace tagsmith::lyrics
