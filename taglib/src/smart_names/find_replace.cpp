/*
 * Replaces matches of a literal text or an RE2 pattern in a name and returns the new name. The
 * pattern is compiled under fixed limits, then a regex replacement is parsed into pieces against
 * that compiled pattern, because group numbers and names can be checked only there. The match loop
 * copies the text between matches and writes the pieces in place of each match. Pieces hold views
 * into the replacement text, which must outlive them. check_replacement runs the same parser
 * without a name, so both accept the same references.
 */
#include "smart_names/find_replace.h"

#include <vector>

#include "smart_names/pattern_nesting.h"
#include "smart_names/rule_readers.h"
#include "smart_names/smart_rules.h"
#include "unicode/code_points.h"

namespace tagsmith::smart_names {

namespace {

constexpr size_t kNestingLimit = 64;
// RE2 has one budget for a program and its lazy DFA caches, of which two
// thirds go to the forward program that our unanchored search runs: 6 MiB
// gives it the 2 MiB program limit and the 2 MiB cache limit together.
constexpr int64_t kPatternMemory = 6 << 20;
constexpr size_t kBuildLimit = 4096;

constexpr const char* kMalformedReference = "Use $1, ${name}, or $$ in regex replacement text";

// A replacement as literal runs and group references; group -1 is a literal.
struct Piece {
    // 0 stands for the whole match, so "$0" inserts it. groupOf keeps other numbers within the
    // pattern's groups, and find_replace relies on that when it indexes match.
    int group;
    std::string_view text;
};

bool isReferenceCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// All digits means a group number, anything else a group name. With two groups "$2" gives 2, while
// "$10" fails rather than being read as "$1" followed by "0".
Outcome<int> groupOf(std::string_view reference, const RE2& pattern) {
    bool digits = true;
    for (char c : reference) digits = digits && c >= '0' && c <= '9';
    if (digits) {
        int64_t number = 0;
        for (char c : reference) {
            number = number * 10 + (c - '0');
            // Stopping at the first value past the group count keeps a long run of digits from
            // overflowing number.
            if (number > pattern.NumberOfCapturingGroups()) break;
        }
        if (number <= pattern.NumberOfCapturingGroups()) return static_cast<int>(number);
    } else {
        const auto& named = pattern.NamedCapturingGroups();
        const auto found = named.find(std::string(reference));
        if (found != named.end()) return found->second;
    }
    return fail("Unknown regex capture: " + std::string(reference));
}

// Splits the text at each '$'. "a$1-$$" becomes literal "a", group 1, literal "-", literal "$". A
// reference takes as many letters, digits and underscores as it can, so "$1x" looks up a group
// named "1x"; "${1}x" is the way to put an x after group 1.
Outcome<std::vector<Piece>> parseReplacement(std::string_view replacement, const RE2& pattern) {
    std::vector<Piece> pieces;
    size_t literalStart = 0;
    auto flushLiteral = [&](size_t end) {
        // Empty runs are dropped, so adjacent references such as "$1$2" leave no blank piece
        // between them.
        if (end > literalStart) pieces.push_back({-1, replacement.substr(literalStart, end - literalStart)});
    };
    for (size_t i = 0; i < replacement.size();) {
        if (replacement[i] != '$') {
            ++i;
            continue;
        }
        flushLiteral(i);
        if (i + 1 < replacement.size() && replacement[i + 1] == '$') {
            pieces.push_back({-1, "$"});
            i += 2;
            literalStart = i;
            continue;
        }
        const bool braced = i + 1 < replacement.size() && replacement[i + 1] == '{';
        size_t end = i + (braced ? 2 : 1);
        const size_t nameStart = end;
        while (end < replacement.size() && isReferenceCharacter(replacement[end])) ++end;
        const std::string_view reference = replacement.substr(nameStart, end - nameStart);
        // Catches a '$' at the end of the text, one before a character such as '-', and "${}".
        if (reference.empty()) return fail(kMalformedReference);
        if (braced) {
            if (end >= replacement.size() || replacement[end] != '}') return fail(kMalformedReference);
            ++end;
        }
        auto group = groupOf(reference, pattern);
        if (!group) return group.failure();
        pieces.push_back({*group, {}});
        i = end;
        literalStart = i;
    }
    flushLiteral(replacement.size());
    return pieces;
}

}  // namespace

Status check_replacement(std::string_view replacement, const RE2& pattern) {
    auto pieces = parseReplacement(replacement, pattern);
    if (!pieces) return pieces.failure();
    return Done{};
}

Outcome<std::string> find_replace(std::string_view name, const structured::Value& rules) {
    auto find = read_text_rule(rules, "find");
    if (!find) return find.failure();
    // An empty find would match at every position; it means no replacement here, and the remaining
    // rules are not read.
    if (find->empty()) return std::string(name);
    auto replace = read_text_rule(rules, "replace");
    if (!replace) return replace.failure();
    auto regex = read_flag_rule(rules, "regex");
    if (!regex) return regex.failure();
    auto matchCase = read_flag_rule(rules, "matchCase");
    if (!matchCase) return matchCase.failure();

    // QuoteMeta escapes the literal, so both modes share one engine and the case option works for
    // plain text too.
    const std::string pattern = *regex ? std::string(*find) : RE2::QuoteMeta(*find);
    // The depth is counted before RE2 parses the pattern. A quoted literal has no groups or
    // repetitions, so it needs no count.
    if (*regex && pattern_nesting_depth(pattern) > kNestingLimit)
        return fail("Invalid or oversized pattern: pattern nests deeper than 64 levels");
    RE2::Options options;
    options.set_case_sensitive(*matchCase);
    options.set_max_mem(kPatternMemory);
    options.set_log_errors(false);
    const RE2 compiled(pattern, options);
    if (!compiled.ok()) return fail("Invalid or oversized pattern: " + compiled.error());

    // In literal mode the whole replacement is one piece, so a '$' in it is inserted as it stands.
    std::vector<Piece> pieces{{-1, *replace}};
    if (*regex) {
        auto parsed = parseReplacement(*replace, compiled);
        if (!parsed) return parsed.failure();
        pieces = std::move(*parsed);
    }
    // Group 0 is the whole match, hence the extra slot; literal mode asks for that one alone.
    const int groups = *regex ? compiled.NumberOfCapturingGroups() + 1 : 1;
    std::vector<re2::StringPiece> match(static_cast<size_t>(groups));

    std::string built;
    size_t copied = 0;
    size_t searchFrom = 0;
    std::optional<size_t> previousEnd;
    // The bound includes name.size() so that an empty match at the very end, such as that of "$",
    // is still found.
    while (searchFrom <= name.size() &&
           compiled.Match(name, searchFrom, name.size(), RE2::UNANCHORED, match.data(), groups)) {
        const size_t start = match[0].data() ? static_cast<size_t>(match[0].data() - name.data()) : searchFrom;
        const size_t end = start + match[0].size();
        // Without this test an empty match would be found again at the same place forever. With
        // "a*" and "-", "baa" gives "-b-": empty at 0, then "aa" at 1 to 3, and the empty match at
        // 3 is dropped because the last one ended there.
        if (start == end && previousEnd == end) {
            // No empty match where the previous one ended: try one character on.
            if (searchFrom >= name.size()) break;
            // Steps over a whole UTF-8 character. copied stays behind, so the skipped character is
            // written with the next run or with the rest.
            unicode::nextCodePoint(name, searchFrom);
            continue;
        }
        built.append(name.substr(copied, start - copied));
        for (const Piece& piece : pieces) {
            if (piece.group < 0) built.append(piece.text);
            else if (match[static_cast<size_t>(piece.group)].data())
                built.append(match[static_cast<size_t>(piece.group)].data(), match[static_cast<size_t>(piece.group)].size());
        }
        // Checked after each match, so a long replacement repeated many times stops early;
        // bound_intermediate covers the tail added after the loop.
        if (built.size() > kBuildLimit) return fail("Replacement produces an oversized filename");
        copied = end;
        previousEnd = end;
        searchFrom = end;
        auto firstOnly = read_flag_rule(rules, "firstOnly");
        if (!firstOnly) return firstOnly.failure();
        if (*firstOnly) break;
    }
    // With no match copied is still 0, and the name comes back unchanged.
    built.append(name.substr(copied));
    return bound_intermediate(std::move(built));
}

}  // namespace tagsmith::smart_names
