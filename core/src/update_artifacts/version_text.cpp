/*
 * Recognises version and SHA-256 digest texts by syntax alone, without converting or comparing
 * them. Both checks drop one final line feed, then scan the rest without allocating.
 */
#include "update_artifacts/version_text.h"

namespace zarn::core {
namespace {

std::string_view withoutTrailingLineFeed(std::string_view text) noexcept {
    // Only one is dropped, so "1.2.3\n\n" still fails the digit test.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return text;
}

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

bool isVersionText(std::string_view text, bool strict) noexcept {
    text = withoutTrailingLineFeed(text);
    if (text.size() < 2) return false;
    size_t wantedParts = 0;
    if (text.substr(0, 2) == "1.") {
        // The prefix fixes the part count: "1.4.2" needs three, "2031.4.0.7" four. Ten characters
        // is the shortest dated form, and testing the size first keeps text[4] and text[6] in
        // bounds.
        wantedParts = 3;
    } else if (text.size() >= 10 && text[0] >= '2' && text[0] <= '9' && text[4] == '.' && text[6] == '.') {
        wantedParts = 4;
    } else {
        return false;
    }
    size_t parts = 0;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Refuses "1..3" and "1.2.", and makes part[0] below valid.
        if (part.empty()) return false;
        for (char c : part)
            if (!isDigit(c)) return false;
        // A lone "0" is allowed, "05" is not.
        if (strict && part[0] == '0' && part.size() != 1) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == wantedParts;
}

bool isSha256Text(std::string_view text) noexcept {
    text = withoutTrailingLineFeed(text);
    if (text.size() != 64) return false;
    for (char c : text)
        if (!isDigit(c) && !(c >= 'a' && c <= 'f')) return false;
    return true;
}

}  // namespace zarn::core
