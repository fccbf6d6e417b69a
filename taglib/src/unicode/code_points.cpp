/*
 * Encodes and decodes UTF-8 without checks, and builds trimming and cutting on the decoder. Text
 * of unknown origin has to pass isValidUtf8 first, because nextCodePoint takes the width from the
 * first byte alone and does not look for the end of the text. The views returned point into the
 * caller's text and live no longer than it.
 */
#include "unicode/code_points.h"

#include "structured/utf8_check.h"

namespace tagsmith::unicode {

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC gives E2 82 AC: 4 bits, then 6, then 6.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

uint32_t nextCodePoint(std::string_view text, size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // Offsets count from the first byte, so i may move only after the code point is put together.
    auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(text[i + k]) & 0x3F); };
    uint32_t cp;
    size_t width;
    if (b0 < 0x80) {
        cp = b0;
        width = 1;
    } else if (b0 < 0xE0) {
        cp = (b0 & 0x1Fu) << 6 | at(1);
        width = 2;
    } else if (b0 < 0xF0) {
        cp = (b0 & 0x0Fu) << 12 | at(1) << 6 | at(2);
        width = 3;
    } else {
        cp = (b0 & 0x07u) << 18 | at(1) << 12 | at(2) << 6 | at(3);
        width = 4;
    }
    i += width;
    return cp;
}

bool isWhiteSpace(uint32_t cp) {
    // U+200B and U+FEFF are not in the set and so survive trimming.
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

bool isValidUtf8(std::string_view bytes) { return !structured::utf8Problem(bytes).has_value(); }

std::string_view firstCharacters(std::string_view text, size_t count) {
    size_t end = 0;
    // Counts code points, so a letter followed by a combining accent takes two.
    for (size_t taken = 0; taken < count && end < text.size(); ++taken) nextCodePoint(text, end);
    return text.substr(0, end);
}

std::string_view trimWhiteSpace(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t next = start;
        if (!isWhiteSpace(nextCodePoint(text, next))) break;
        start = next;
    }
    size_t end = start;
    size_t keep = start;
    while (end < text.size()) {
        size_t next = end;
        // keep marks the end of the last character that is not white space, so one forward pass
        // will do: in " a b " start is 1 and keep ends at 4. In an all-white text keep stays at
        // start and the result is empty.
        if (!isWhiteSpace(nextCodePoint(text, next))) keep = next;
        end = next;
    }
    return text.substr(start, keep - start);
}

}  // namespace tagsmith::unicode
