/*
 * Compares two texts byte by byte, folding A-Z to a-z on the fly; the length check comes first so
 * one index serves both.
 */
#include "unicode/ascii_case.h"

namespace tagsmith::unicode {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace tagsmith::unicode
