/*
 * Translates genre lists to and from the single ID3v2.3 text. parseLegacyGenre peels references
 * off the front and takes what remains as one free text; formatV23Genres writes the same shape
 * back. Both rely on isReference, so they agree on what counts as a reference.
 */
#include "compat/genre_text.h"

namespace tagsmith::compat {

namespace {

bool isReference(std::string_view text) {
    if (text == "RX" || text == "CR") return true;
    if (text.empty()) return false;
    unsigned number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
        // Stopping at the first value above 255 also keeps a long run of digits from overflowing
        // the number.
        if (number > 255) return false;
    }
    return true;
}

}  // namespace

Outcome<std::vector<std::string>> parseLegacyGenre(std::string_view rest) {
    std::vector<std::string> pieces;
    // An empty text still gives one empty value, so the list does not vanish.
    if (rest.empty()) return std::vector<std::string>{""};
    while (!rest.empty()) {
        if (rest.substr(0, 2) == "((") {
            pieces.push_back("(" + std::string(rest.substr(2)));
            break;
        }
        if (rest[0] != '(') {
            pieces.emplace_back(rest);
            break;
        }
        const size_t close = rest.find(')');
        if (close == std::string_view::npos || !isReference(rest.substr(1, close - 1))) return fail("Ambiguous legacy genre reference");
        pieces.emplace_back(rest.substr(1, close - 1));
        // In "(17)Rock" the parenthesis closes at 3, so four characters go and "Rock" is left for
        // the next round.
        rest.remove_prefix(close + 1);
    }
    return pieces;
}

Outcome<std::string> formatV23Genres(const std::vector<std::string>& values) {
    std::string text;
    bool freeTextWritten = false;
    for (const auto& value : values) {
        // Free text has to come last, because the parser reads everything after it as part of it:
        // 17, Rock passes, but Rock, 17 is refused.
        if (freeTextWritten) return fail("ID3v2.3 cannot retain multiple free-form genres in this order");
        if (isReference(value)) {
            text += "(" + value + ")";
            continue;
        }
        // Doubling the parenthesis marks it as literal: "(Live)" is written "((Live)" and parses
        // back to "(Live)".
        if (!value.empty() && value[0] == '(') text += '(';
        text += value;
        freeTextWritten = true;
    }
    return text;
}

}  // namespace tagsmith::compat
