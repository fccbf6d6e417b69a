/*
 * Replaces each control or reserved character with one underscore and copies the others as their
 * original bytes.
 */
#include "filename/clean_characters.h"

#include "unicode/code_points.h"

namespace tagsmith::filename {

std::string clean_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // nextCodePoint moves i past the character, so start to i is its whole byte sequence.
        const size_t start = i;
        const uint32_t cp = unicode::nextCodePoint(text, i);
        const bool reserved = cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || cp == '"' || cp == '*' || cp == '/' || cp == ':' ||
                              cp == '<' || cp == '>' || cp == '?' || cp == '\\' || cp == '|';
        if (reserved) out.push_back('_');
        else out.append(text.substr(start, i - start));
    }
    return out;
}

}  // namespace tagsmith::filename
