/*
 * Estimates the nesting depth of a regular expression in one pass over its text, without building
 * a tree. A stack of levels holds one entry for the whole pattern and one for each open group;
 * closing a group folds its height into the level below as a single piece. The scanner does not
 * validate: malformed input still gets a depth, and the engine judges the syntax later.
 */
#include "smart_names/pattern_nesting.h"

#include <algorithm>
#include <vector>

namespace tagsmith::smart_names {

namespace {

// One open group: its alternatives seen so far and the concatenation being read.
struct Level {
    // The height of an alternative is 0 for a single character and grows by one per enclosing
    // construct. For "(a|b)*c" the alternation gives 1, the group 2, the star 3 and the
    // concatenation with "c" 4.
    size_t alternatives = 1;
    size_t alternativesHeight = 0;
    size_t pieces = 0;
    size_t piecesHeight = 0;
    size_t lastHeight = 0;

    void add(size_t height) {
        ++pieces;
        lastHeight = height;
        piecesHeight = std::max(piecesHeight, height);
    }
    // Raises only the last piece, since a repetition binds to that alone. Stacked repetitions add
    // up: "a**" gives 2. The '?' of "(?:" comes when the group has no piece yet and adds nothing.
    void repeatLast() {
        if (pieces == 0) return;  // the engine refuses a repetition of nothing
        ++lastHeight;
        piecesHeight = std::max(piecesHeight, lastHeight);
    }
    void closeAlternative() {
        // The concatenation level is added only for two or more pieces: "ab|c" yields 1 for "ab"
        // and 0 for "c", and the alternation then makes it 2.
        alternativesHeight = std::max(alternativesHeight, pieces > 1 ? piecesHeight + 1 : piecesHeight);
        pieces = piecesHeight = lastHeight = 0;
    }
    size_t height() {
        closeAlternative();
        return alternatives > 1 ? alternativesHeight + 1 : alternativesHeight;
    }
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The end of a counted repetition "{n}", "{n,}" or "{n,m}" at i, or i when there is none.
size_t countedRepetitionEnd(std::string_view p, size_t i) {
    // For "a{2,5}" with i at 1 the result is 6. "{,5}" and an unclosed "{2" return i, so the
    // caller counts the brace as an ordinary character.
    size_t j = i + 1;
    const size_t digitsStart = j;
    while (j < p.size() && isDigit(p[j])) ++j;
    if (j == digitsStart) return i;
    if (j < p.size() && p[j] == ',') {
        ++j;
        while (j < p.size() && isDigit(p[j])) ++j;
    }
    return j < p.size() && p[j] == '}' ? j + 1 : i;
}

// The end of an escape at i ("\d", "\x{41}", "\p{Greek}", "\Q...\E").
size_t escapeEnd(std::string_view p, size_t i) {
    // Every path returns a position past i, at most the end of the pattern, so a lone trailing
    // backslash or an unclosed "\Q" or "\x{" ends the scan.
    if (i + 1 >= p.size()) return p.size();
    const char kind = p[i + 1];
    if (kind == 'Q') {
        const size_t end = p.find("\\E", i + 2);
        return end == std::string_view::npos ? p.size() : end + 2;
    }
    if ((kind == 'x' || kind == 'p' || kind == 'P') && i + 2 < p.size() && p[i + 2] == '{') {
        const size_t close = p.find('}', i + 3);
        return close == std::string_view::npos ? p.size() : close + 1;
    }
    return i + 2;
}

// The end of a bracketed class that opens at i.
size_t classEnd(std::string_view p, size_t i) {
    size_t j = i + 1;
    if (j < p.size() && p[j] == '^') ++j;
    // A ']' directly after "[" or "[^" is a member of the class, not its end: "[]a]" is one class
    // of four characters.
    if (j < p.size() && p[j] == ']') ++j;
    while (j < p.size() && p[j] != ']') {
        if (p[j] == '\\') {
            j = escapeEnd(p, j);
        } else if (p.substr(j, 2) == "[:") {
            // Skips a named class whole, so the ']' of "[:alpha:]" in "[[:alpha:]]" does not close
            // the outer bracket early.
            const size_t close = p.find(":]", j + 2);
            j = close == std::string_view::npos ? j + 1 : close + 2;
        } else {
            ++j;
        }
    }
    return j < p.size() ? j + 1 : p.size();
}

}  // namespace

size_t pattern_nesting_depth(std::string_view p) {
    std::vector<Level> levels(1);
    auto closeGroup = [&levels] {
        // The height must be taken before the pop destroys the level. The group itself adds 1.
        // Callers make sure a level remains below.
        const size_t height = levels.back().height() + 1;
        levels.pop_back();
        levels.back().add(height);
    };
    for (size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '\\') {
            levels.back().add(0);
            i = escapeEnd(p, i);
        } else if (c == '[') {
            levels.back().add(1);
            i = classEnd(p, i);
        } else if (c == '(') {
            levels.emplace_back();
            ++i;
        } else if (c == ')' && levels.size() > 1) {
            // An unmatched ')' fails the size test and counts as an ordinary character, so the
            // bottom level is never popped.
            closeGroup();
            ++i;
        } else if (c == '|') {
            levels.back().closeAlternative();
            ++levels.back().alternatives;
            ++i;
        } else if (c == '*' || c == '+' || c == '?' || (c == '{' && countedRepetitionEnd(p, i) != i)) {
            levels.back().repeatLast();
            i = c == '{' ? countedRepetitionEnd(p, i) : i + 1;
            if (i < p.size() && p[i] == '?') ++i;  // a lazy repetition is still one level
        } else {
            levels.back().add(0);
            ++i;
        }
    }
    while (levels.size() > 1) closeGroup();
    // Groups still open at the end have been closed by now, so their depth counts as well.
    return levels.back().height();
}

}  // namespace tagsmith::smart_names
