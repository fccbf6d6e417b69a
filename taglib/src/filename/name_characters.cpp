/*
 * Decides which characters and stems a file name cannot hold, and replaces such characters. Text
 * is walked by code point, so a later byte of a multi-byte character is not mistaken for a
 * control.
 */
#include "filename/name_characters.h"

#include <string>

#include "unicode/code_points.h"

namespace tagsmith::filename {

bool isControlCharacter(uint32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F); }

bool hasControlCharacter(std::string_view text) {
    for (size_t i = 0; i < text.size();)
        if (isControlCharacter(unicode::nextCodePoint(text, i))) return true;
    return false;
}

bool isReplacedCharacter(uint32_t codePoint) {
    // The test below 0x80 must precede the cast: U+012A would otherwise shrink to 0x2A, the
    // asterisk.
    return isControlCharacter(codePoint) || (codePoint < 0x80 && std::string_view("\"*/:<>?\\|").find(static_cast<char>(codePoint)) != std::string_view::npos);
}

bool hasReservedDeviceStem(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    // keep ends just past the last character that is not white space, so "con .txt" has the stem
    // "CON".
    size_t keep = 0;
    for (size_t i = 0; i < stem.size();)
        if (!unicode::isWhiteSpace(unicode::nextCodePoint(stem, i))) keep = i;
    std::string upper(stem.substr(0, keep));
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    // The length of exactly 4 leaves "COM10" usable.
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

std::string clean_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        if (isReplacedCharacter(unicode::nextCodePoint(text, i))) out += '_';
        else out.append(text.substr(start, i - start));
    }
    return out;
}

}  // namespace tagsmith::filename
