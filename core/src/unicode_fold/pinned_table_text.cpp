/*
 * Parses table texts into vectors of numeric entries. A shared line walker passes on the lines
 * that start with a brace, the readers strip braces and split at commas, and one hexadecimal
 * reader converts the fields. Too few fields or a bad number throws with the table's own fault
 * text, so a caller never receives a partial table.
 */
#include "unicode_fold/pinned_table_text.h"

#include <stdexcept>

namespace zarn::core {
namespace {

constexpr const char* kCombiningClassFault = "pinned combining class";
constexpr const char* kDecompositionFault = "pinned canonical mapping";
constexpr const char* kCaseFoldFault = "pinned Unicode mapping";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// "0x"-prefixed, "u"-suffixed hexadecimal as the generator writes it; the
// reader is lenient about repeated prefixes, suffixes and a leading "+".
uint32_t readNumber(std::string_view field, const char* fault) {
    while (!field.empty() && isSpace(field.front())) field.remove_prefix(1);
    while (!field.empty() && isSpace(field.back())) field.remove_suffix(1);
    while (field.starts_with("0x")) field.remove_prefix(2);
    while (field.ends_with("u")) field.remove_suffix(1);
    if (field.starts_with("+")) field.remove_prefix(1);
    // Blank fields end up empty here, and so does one with only a prefix and suffix, such as 0xu.
    if (field.empty()) throw std::runtime_error(fault);
    uint64_t value = 0;
    for (char c : field) {
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        else throw std::runtime_error(fault);
        // Digits count as hexadecimal even without a prefix, so 10 reads as 16.
        value = value * 16 + digit;
        // Checked after each digit: the value is at most 32 bits wide before the next
        // multiplication, so the 64-bit sum cannot overflow.
        if (value > UINT32_MAX) throw std::runtime_error(fault);
    }
    return static_cast<uint32_t>(value);
}

// Empty fields are kept: 1,,2 gives three fields and an empty line gives one. The views point into
// `line`, which must outlive them.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

// Calls `entry` with every data line: lines split at LF (a CR before it
// dropped), keeping those that begin with "{".
template <typename EntryLine>
void forEachDataLine(std::string_view text, EntryLine entry) {
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        // Without a further LF the rest of the text is the last line, and emptying `text` ends the
        // loop.
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('{')) entry(line);
    }
}

// A text of "{code point,value}," lines: the two leading fields of each,
// the rest ignored.
template <typename Entry>
std::vector<Entry> readPairText(std::string_view text, const char* fault) {
    std::vector<Entry> entries;
    forEachDataLine(text, [&](std::string_view line) {
        // Frame characters are trimmed from both ends only: {0x41u,0x61u}, becomes 0x41u,0x61u and
        // yields the entry 65, 97.
        auto isFrame = [](char c) { return c == '{' || c == '}' || c == ','; };
        while (!line.empty() && isFrame(line.front())) line.remove_prefix(1);
        while (!line.empty() && isFrame(line.back())) line.remove_suffix(1);
        std::vector<std::string_view> fields = splitFields(line);
        if (fields.size() < 2) throw std::runtime_error(fault);
        entries.push_back(Entry{readNumber(fields[0], fault), readNumber(fields[1], fault)});
    });
    return entries;
}

}  // namespace

std::vector<CombiningClassEntry> readCombiningClassText(std::string_view text) {
    return readPairText<CombiningClassEntry>(text, kCombiningClassFault);
}

std::vector<CaseFoldEntry> readCaseFoldText(std::string_view text) {
    return readPairText<CaseFoldEntry>(text, kCaseFoldFault);
}

std::vector<CanonicalDecompositionEntry> readCanonicalDecompositionText(std::string_view text) {
    std::vector<CanonicalDecompositionEntry> entries;
    // Shared by all lines to reuse its memory; the fields are views into it and must be read
    // before the next line clears it.
    std::string cleaned;
    forEachDataLine(text, [&](std::string_view line) {
        cleaned.clear();
        // Braces are dropped anywhere in the line, so nested ones are accepted: {1,{2,3,0,0}},
        // becomes 1,2,3,0,0 once the trailing comma is gone.
        for (char c : line)
            if (c != '{' && c != '}') cleaned.push_back(c);
        std::string_view rest = cleaned;
        while (rest.ends_with(',')) rest.remove_suffix(1);
        std::vector<std::string_view> fields = splitFields(rest);
        // One code point and four slots are required, with unused slots written out.
        if (fields.size() < 5) throw std::runtime_error(kDecompositionFault);
        CanonicalDecompositionEntry entry{};
        // Fields after the fifth are not stored but must still read as numbers, whereas
        // readPairText ignores its extra fields.
        for (size_t i = 0; i < fields.size(); ++i) {
            uint32_t value = readNumber(fields[i], kDecompositionFault);
            if (i == 0) entry.codePoint = value;
            else if (i <= 4) entry.slots[i - 1] = value;
        }
        entries.push_back(entry);
    });
    return entries;
}

}  // namespace zarn::core
