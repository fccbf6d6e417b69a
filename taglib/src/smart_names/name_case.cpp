#include "smart_names/name_case.h"

#include <unordered_set>

#include "unicode/case_mapping.h"
#include "unicode/code_points.h"

namespace tagsmith::smart_names {

// A word starts at the beginning and after any character that is neither
// alphanumeric nor an apostrophe, so "o'neil" stays one word.
std::string title_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool wordStart = true;
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = unicode::nextCodePoint(text, i);
        if (wordStart) unicode::appendUpperCase(out, cp);
        else unicode::appendLowerCase(out, cp);
        wordStart = !unicode::isAlphanumeric(cp) && cp != '\'';
    }
    return out;
}

std::string remove_characters(std::string_view text, std::string_view removeChars) {
    std::unordered_set<uint32_t> removed;
    for (size_t i = 0; i < removeChars.size();) removed.insert(unicode::nextCodePoint(removeChars, i));
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        if (!removed.count(unicode::nextCodePoint(text, i))) out.append(text.substr(start, i - start));
    }
    return out;
}

}  // namespace tagsmith::smart_names
