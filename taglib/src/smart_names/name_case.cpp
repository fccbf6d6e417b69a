#include "smart_names/name_case.h"

#include <locale.h>
#include <wctype.h>

#include <unordered_set>

#include "unicode/code_points.h"

namespace tagsmith::smart_names {

namespace {

// The C library's Unicode character classes, independent of the process locale.
locale_t unicodeLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

uint32_t upper(uint32_t cp, locale_t locale) {
    if (!locale) return cp >= 'a' && cp <= 'z' ? cp - 32 : cp;
    return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(cp), locale));
}

uint32_t lower(uint32_t cp, locale_t locale) {
    if (!locale) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    return static_cast<uint32_t>(towlower_l(static_cast<wint_t>(cp), locale));
}

bool alphanumeric(uint32_t cp, locale_t locale) {
    if (!locale) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
    return iswalnum_l(static_cast<wint_t>(cp), locale) != 0;
}

}  // namespace

std::string title_case(std::string_view text) {
    const locale_t locale = unicodeLocale();
    std::string out;
    out.reserve(text.size());
    bool wordStart = true;
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = unicode::nextCodePoint(text, i);
        unicode::appendUtf8(out, wordStart ? upper(cp, locale) : lower(cp, locale));
        wordStart = !(alphanumeric(cp, locale) || cp == '\'');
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
