// Trimming of characters with the Unicode White_Space property from both
// ends of valid UTF-8 text. Header-only so other components can share it.
#pragma once

#include <cstddef>
#include <string_view>

namespace zarn::core {

constexpr bool isUnicodeWhiteSpace(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The byte count of the white-space character at the start of `text`, 0 if
// it starts with anything else. Expects valid UTF-8.
constexpr size_t leadingWhiteSpaceLength(std::string_view text) noexcept {
    if (text.empty()) return 0;
    auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) return isUnicodeWhiteSpace(b0) ? 1 : 0;
    if (b0 == 0xC2 && text.size() >= 2) return isUnicodeWhiteSpace(static_cast<unsigned char>(text[1])) ? 2 : 0;
    if ((b0 == 0xE1 || b0 == 0xE2 || b0 == 0xE3) && text.size() >= 3) {
        char32_t c = (char32_t{b0} & 0x0F) << 12 | (static_cast<unsigned char>(text[1]) & 0x3F) << 6 |
                     (static_cast<unsigned char>(text[2]) & 0x3F);
        return isUnicodeWhiteSpace(c) ? 3 : 0;
    }
    return 0;
}

// The same for the character that ends `text`.
constexpr size_t trailingWhiteSpaceLength(std::string_view text) noexcept {
    size_t start = text.size();
    while (start > 0) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
    }
    std::string_view last = text.substr(start);
    return leadingWhiteSpaceLength(last) == last.size() ? last.size() : 0;
}

constexpr std::string_view trimUnicodeWhiteSpace(std::string_view text) noexcept {
    while (size_t n = leadingWhiteSpaceLength(text)) text.remove_prefix(n);
    while (size_t n = trailingWhiteSpaceLength(text)) text.remove_suffix(n);
    return text;
}

}  // namespace zarn::core
