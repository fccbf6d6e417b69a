// The ID3v1 genre list and the rule that turns a genre text into its code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tagsmith::id3v1 {

// The 80 genres of the first list (codes 0 to 79) and the extensions up to 191.
extern const std::array<std::string_view, 192> GENRE_NAMES;

// 255 for a blank text; a number 0 to 191 ("17", "+17", "017", "(17)"); or
// a name of the list, ASCII case ignored; otherwise nothing.
std::optional<uint8_t> genreCode(std::string_view text);

}  // namespace tagsmith::id3v1
