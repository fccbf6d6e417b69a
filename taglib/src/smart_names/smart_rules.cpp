/*
 * Builds a new filename from a request by splitting off the extension, running the stem through a
 * fixed chain of steps and checking the result. Each step takes the name by value or view and
 * returns a new one or a failure, and the first failure ends the chain. Positions and counts in
 * the rules are in code points, while the size limits are in bytes, so the steps convert through a
 * table of character offsets. Steps may leave the name empty, because later ones can add text;
 * emptiness and unsafe characters are judged once, at the end.
 */
#include "smart_names/smart_rules.h"

#include <algorithm>
#include <vector>

#include "filename/filename_format.h"
#include "filename/name_characters.h"
#include "smart_names/find_replace.h"
#include "smart_names/name_case.h"
#include "smart_names/rule_readers.h"
#include "unicode/case_mapping.h"
#include "unicode/code_points.h"

namespace tagsmith::smart_names {

namespace {

constexpr size_t kNameLimit = 1024;
// The same size as kBuildLimit in find_replace.cpp, which stops the match loop before it calls
// bound_intermediate.
constexpr size_t kIntermediateLimit = 4096;
// Covers the finished name with its dot and extension: with "mp3" 236 bytes remain for the name.
constexpr size_t kFinishedLimit = 240;
constexpr size_t kExtensionLimit = 8;

// The byte offset at which each character of a valid UTF-8 text starts, and its size.
std::vector<size_t> characterStarts(std::string_view text) {
    // "aé" gives {0, 1, 3}. The closing entry is the text size, so there is one more entry than
    // characters, an empty text gives {0}, and a range may end at the last index without a special
    // case.
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size();) {
        starts.push_back(i);
        unicode::nextCodePoint(text, i);
    }
    starts.push_back(text.size());
    return starts;
}

// Characters [from, to) of the text, counted in code points.
std::string_view characters(std::string_view text, const std::vector<size_t>& starts, size_t from, size_t to) {
    // Needs from <= to < starts.size(), with starts built from this same text. Offsets taken
    // before an edit would cut the changed text in the wrong places.
    return text.substr(starts[from], starts[to] - starts[from]);
}

std::vector<uint32_t> codePoints(std::string_view text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) out.push_back(unicode::nextCodePoint(text, i));
    return out;
}

bool listed(const std::vector<uint32_t>& set, uint32_t codePoint) {
    return std::find(set.begin(), set.end(), codePoint) != set.end();
}

// Drops listed characters from the chosen ends and leaves those inside alone. For "--a-" with "-"
// on both sides, first stops at 2 and last at 3, which leaves "a". Comparing first with last makes
// a name of listed characters alone come out empty.
std::string trimListed(std::string_view name, std::string_view list, bool front, bool back) {
    const std::vector<uint32_t> set = codePoints(list);
    const std::vector<size_t> starts = characterStarts(name);
    size_t first = 0, last = starts.size() - 1;
    auto at = [&](size_t index) {
        // A copy of the offset, because nextCodePoint advances its argument and starts must stay
        // intact.
        size_t i = starts[index];
        return unicode::nextCodePoint(name, i);
    };
    if (front)
        while (first < last && listed(set, at(first))) ++first;
    if (back)
        while (last > first && listed(set, at(last - 1))) --last;
    return std::string(characters(name, starts, first, last));
}

std::string cleanSpacing(std::string_view name) {
    std::string out;
    bool pendingSpace = false;
    for (size_t i = 0; i < name.size();) {
        const size_t start = i;
        if (unicode::isWhiteSpace(unicode::nextCodePoint(name, i))) {
            // A space is only noted here and written before the next visible character. Leading
            // space is dropped as out is still empty, and trailing space is never written: "  a  b
            // " becomes "a b".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out.append(name.substr(start, i - start));
    }
    return out;
}

bool hasUnsafeCharacter(std::string_view name) {
    for (size_t i = 0; i < name.size();)
        if (filename::isReplacedCharacter(unicode::nextCodePoint(name, i))) return true;
    return false;
}

// ASCII letters, digits and '+' only, so an accepted extension holds no dot, which baseName relies
// on. An empty text would pass; apply_rules has refused a name ending in a dot before it calls
// this.
bool validExtension(std::string_view extension) {
    if (extension.size() > kExtensionLimit) return false;
    for (char c : extension) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && c != '+') return false;
    }
    return true;
}

// The base name from the "template" rule, or the stem when it is empty.
Outcome<std::string> baseName(const structured::Value& request, const structured::Value& rules, std::string_view stem,
                              std::string_view extension) {
    auto format = read_text_rule(rules, "template");
    if (!format) return format.failure();
    if (format->empty()) return std::string(stem);
    const auto fields = request.find("fields");
    structured::Value formatRequest = structured::Value::object();
    structured::appendMember(formatRequest, "template", std::string(*format));
    // Missing fields are passed on as null, so process_request decides what to make of them.
    structured::appendMember(formatRequest, "fields", fields == request.end() ? structured::Value(nullptr) : *fields);
    structured::appendMember(formatRequest, "extension", std::string(extension));
    auto built = filename::process_request(formatRequest);
    if (!built) return built.failure();
    const std::string& name = (*built)["filename"].get_ref<const std::string&>();
    // The extension has no dot, so in a filename ending with it the last dot is the one before it.
    // Dots in the name itself stay: "A. B.mp3" gives "A. B".
    return name.substr(0, name.rfind('.'));
}

// Removes by count from both ends, then by position, then by character, and trims last. Each step
// works on what the one before left, so removeAt counts from the new first character.
Outcome<std::string> applyRemovals(std::string name, const structured::Value& rules) {
    auto removeFirst = read_count_rule(rules, "removeFirst", 0, 1024);
    if (!removeFirst) return removeFirst.failure();
    auto removeLast = read_count_rule(rules, "removeLast", 0, 1024);
    if (!removeLast) return removeLast.failure();
    std::vector<size_t> starts = characterStarts(name);
    size_t count = starts.size() - 1;
    // The first test must come first, as it keeps the unsigned subtraction in the second from
    // wrapping. For "abcdef" with 1 and 2 removed, characters 1 to 4 remain, "bcd"; when the two
    // counts cover the whole name it becomes empty, which is no failure here.
    if (*removeLast >= count || count - *removeLast <= *removeFirst) name.clear();
    else name = std::string(characters(name, starts, *removeFirst, count - *removeLast));

    auto removeAt = read_count_rule(rules, "removeAt", 1, 1024);
    if (!removeAt) return removeAt.failure();
    auto removeCount = read_count_rule(rules, "removeCount", 0, 1024);
    if (!removeCount) return removeCount.failure();
    if (*removeCount != 0) {
        // The name has changed since starts was built, so the offsets must be taken again.
        starts = characterStarts(name);
        count = starts.size() - 1;
        // removeAt counts from 1, and 0 means the same as 1. For "abcdef", position 3 and count 2
        // erase characters 2 to 4 and leave "abef". A position past the end removes nothing, and a
        // count past the end stops there.
        const size_t from = *removeAt == 0 ? 0 : *removeAt - 1;
        if (from < count) {
            const size_t to = std::min<size_t>(count, from + *removeCount);
            name.erase(starts[from], starts[to] - starts[from]);
        }
    }

    auto removeChars = read_text_rule(rules, "removeChars");
    if (!removeChars) return removeChars.failure();
    if (!removeChars->empty()) name = remove_characters(name, *removeChars);

    auto trimChars = read_text_rule(rules, "trimChars");
    if (!trimChars) return trimChars.failure();
    auto trimSide = read_text_rule(rules, "trimSide");
    if (!trimSide) return trimSide.failure();
    const bool both = trimSide->empty() || *trimSide == "both";
    // Tested even when trimChars is empty, so a wrong side is refused in either case.
    if (!both && *trimSide != "start" && *trimSide != "end") return fail("Choose a trim edge");
    if (!trimChars->empty()) name = trimListed(name, *trimChars, both || *trimSide == "start", both || *trimSide == "end");
    return name;
}

Outcome<std::string> applyCase(std::string name, const structured::Value& rules) {
    auto clean = read_flag_rule(rules, "cleanSpacing");
    if (!clean) return clean.failure();
    if (*clean) name = cleanSpacing(name);

    // A missing rule and "keep" both leave the case alone. Full mappings may lengthen the name,
    // and applyAdditions bounds it again after joining.
    auto mode = read_text_rule(rules, "case");
    if (!mode) return mode.failure();
    if (*mode == "lower") name = unicode::toLowerCase(name);
    else if (*mode == "upper") name = unicode::toUpperCase(name);
    else if (*mode == "title") name = title_case(name);
    else if (!mode->empty() && *mode != "keep") return fail("Choose a case rule");
    return name;
}

// Runs after the removals and the case rule, so inserted text, prefix, suffix and number keep the
// form given in the rules. Numbering comes last and therefore stands outside the prefix or suffix.
Outcome<std::string> applyAdditions(std::string name, const structured::Value& request, const structured::Value& rules) {
    auto insert = read_text_rule(rules, "insert");
    if (!insert) return insert.failure();
    auto insertAt = read_count_rule(rules, "insertAt", 1, 1025);
    if (!insertAt) return insertAt.failure();
    if (!insert->empty()) {
        const std::vector<size_t> starts = characterStarts(name);
        // Counts from 1 like removeAt. In "abc", inserting "X" at 2 gives "aXbc"; a position past
        // the last character, such as 9, appends and gives "abcX".
        const size_t position = *insertAt == 0 ? 0 : *insertAt - 1;
        name.insert(position < starts.size() - 1 ? starts[position] : name.size(), *insert);
    }

    auto prefix = read_text_rule(rules, "prefix");
    if (!prefix) return prefix.failure();
    auto suffix = read_text_rule(rules, "suffix");
    if (!suffix) return suffix.failure();
    auto joined = bound_intermediate(std::string(*prefix) + name + std::string(*suffix));
    if (!joined) return joined.failure();
    name = std::move(*joined);

    auto side = read_text_rule(rules, "numberSide");
    if (!side) return side.failure();
    // Without numbering the other number rules and the index are not read.
    if (side->empty() || *side == "none") return name;
    if (*side != "prefix" && *side != "suffix") return fail("Choose numbering prefix or suffix");
    auto start = read_count_rule(rules, "numberStart", 1, 999999);
    if (!start) return start.failure();
    auto step = read_count_rule(rules, "numberStep", 1, 999999);
    if (!step) return step.failure();
    // Comes from the request, not from the rules: the same rules can serve a batch while the index
    // tells its files apart.
    auto index = read_count_rule(request, "index", 0, 127);
    if (!index) return index.failure();
    auto width = read_count_rule(rules, "numberWidth", 2, 8);
    if (!width) return width.failure();
    auto separator = read_text_rule(rules, "numberSeparator");
    if (!separator) return separator.failure();
    // The index counts from 0, so the first file gets the start value. Start 10, step 5 and index
    // 3 give 25. The bounds keep the largest result at 127999872, far inside 64 bits.
    std::string number = std::to_string(*start + *index * *step);
    // The width is a minimum: 5 with width 2 becomes "05", while 125 stays as it is. The
    // comparison also keeps the unsigned subtraction from wrapping.
    if (number.size() < *width) number.insert(0, *width - number.size(), '0');
    return bound_intermediate(*side == "prefix" ? number + std::string(*separator) + name
                                                : name + std::string(*separator) + number);
}

}  // namespace

// Exactly 4,096 bytes still pass. Takes the string by value so that callers can move theirs in and
// get it back without a copy.
Outcome<std::string> bound_intermediate(std::string name) {
    if (name.size() > kIntermediateLimit) return fail("Intermediate filename exceeds 4,096 UTF-8 bytes");
    return name;
}

Outcome<structured::Value> apply_rules(const structured::Value& request) {
    const auto original = request.find("name");
    if (original == request.end() || !original->is_string()) return fail("Provide the original filename");
    // A view into request; stem and extension are cut from it, so none of them may outlive the
    // request.
    const std::string_view current = original->get_ref<const std::string&>();
    if (current.size() > kNameLimit || filename::hasControlCharacter(current) ||
        current.find_first_of("/\\") != std::string_view::npos)
        return fail("Provide one bounded local filename");
    // The last dot splits the name: "song.final.mp3" has the stem "song.final". A name with only a
    // leading dot, such as ".mp3", has no stem and is refused, as is one that ends in a dot.
    const size_t dot = current.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == current.size())
        return fail("An audio extension is required");
    const std::string_view extension = current.substr(dot + 1);
    if (!validExtension(extension)) return fail("Invalid extension");
    const std::string_view stem = current.substr(0, dot);

    const auto rulesMember = request.find("rules");
    if (rulesMember == request.end() || !rulesMember->is_object()) return fail("Provide smart filename rules");
    const structured::Value& rules = *rulesMember;
    // Must precede the steps, since the readers treat a key they do not find as missing and would
    // not report a misspelt one.
    if (!check_rule_keys(rules)) return fail("Unknown smart filename rule");

    auto name = baseName(request, rules, stem, extension);
    if (!name) return name.failure();
    // find_replace reads a view of the old string and returns a string of its own, which is
    // assigned only after the call has finished.
    name = find_replace(*name, rules);
    if (!name) return name.failure();
    name = applyRemovals(std::move(*name), rules);
    if (!name) return name.failure();
    name = applyCase(std::move(*name), rules);
    if (!name) return name.failure();
    name = applyAdditions(std::move(*name), request, rules);
    if (!name) return name.failure();

    const std::string& finalName = *name;
    // The empty test must stay first, because front() and back() are undefined on an empty string.
    if (finalName.empty() || finalName.front() == '.' || finalName.front() == ' ' || finalName.back() == ' ' ||
        finalName.back() == '.' || hasUnsafeCharacter(finalName))
        return fail("Name is empty, hidden, has unsafe characters, or starts/ends with a space or dot. Adjust the rules");
    // Tested on the finished base name, since any step, a prefix for instance, can produce a
    // reserved one.
    if (filename::hasReservedDeviceStem(finalName)) return fail("Name is reserved on Windows");
    std::string finished = finalName + "." + std::string(extension);
    if (finished.size() > kFinishedLimit) return fail("Filename exceeds 240 UTF-8 bytes");

    structured::Value result = structured::Value::object();
    structured::appendMember(result, "ok", true);
    structured::appendMember(result, "filename", std::move(finished));
    return result;
}

}  // namespace tagsmith::smart_names
