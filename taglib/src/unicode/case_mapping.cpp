/*
 * Turns UTF-8 text into lower or upper case one code point at a time, by binary search in tables
 * compiled in. Code points without an entry pass through unchanged. The only rule that looks at
 * neighbours is the capital sigma's, which toLowerCase settles before it asks the table, so
 * appendLowerCase on its own cannot apply it.
 */
#include "unicode/case_mapping.h"

#include <algorithm>
#include <iterator>

#include "unicode/case_mapping_table.inc"
#include "unicode/code_points.h"

namespace tagsmith::unicode {

namespace {

// Only the first length entries of to are used; U+00DF, for one, has two in upper case.
struct Mapping {
    uint32_t from;
    uint8_t length;
    uint32_t to[3];
};

struct Range {
    uint32_t first;
    uint32_t last;
};

// The mapping tables must be sorted by from, and the range tables sorted and free of overlaps, or
// the binary searches miss entries.
constexpr Mapping kLower[] = {ZARN_LOWER_MAPPINGS};
constexpr Mapping kUpper[] = {ZARN_UPPER_MAPPINGS};
constexpr Range kAlphanumeric[] = {ZARN_ALPHANUMERIC_RANGES};
constexpr Range kCased[] = {ZARN_CASED_RANGES};
constexpr Range kCaseIgnorable[] = {ZARN_CASE_IGNORABLE_RANGES};

constexpr uint32_t kCapitalSigma = 0x3A3;
constexpr uint32_t kFinalSigma = 0x3C2;

template <size_t N>
void appendMapped(std::string& out, uint32_t codePoint, const Mapping (&table)[N]) {
    const Mapping* found = std::lower_bound(std::begin(table), std::end(table), codePoint,
                                            [](const Mapping& m, uint32_t cp) { return m.from < cp; });
    if (found == std::end(table) || found->from != codePoint) {
        appendUtf8(out, codePoint);
        return;
    }
    for (uint8_t i = 0; i < found->length; ++i) appendUtf8(out, found->to[i]);
}

template <size_t N>
bool inRanges(uint32_t codePoint, const Range (&table)[N]) {
    // Finds the first range that does not end before the code point. Only that one can hold it, so
    // its start decides.
    const Range* found = std::lower_bound(std::begin(table), std::end(table), codePoint,
                                          [](const Range& r, uint32_t cp) { return r.last < cp; });
    return found != std::end(table) && found->first <= codePoint;
}

bool isCased(uint32_t codePoint) { return inRanges(codePoint, kCased); }
bool isCaseIgnorable(uint32_t codePoint) { return inRanges(codePoint, kCaseIgnorable); }

// The code point that ends at text[end] of valid UTF-8; moves end to its start.
uint32_t previousCodePoint(std::string_view text, size_t& end) {
    // end must be above 0. Continuation bytes are stepped over back to the first byte, from which
    // the code point is decoded forward.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t next = start;
    const uint32_t codePoint = nextCodePoint(text, next);
    end = start;
    return codePoint;
}

// Final_Sigma: a cased letter before (case-ignorables between) and none after.
bool endsWord(std::string_view text, size_t start, size_t end) {
    bool casedBefore = false;
    for (size_t i = start; i > 0;) {
        const uint32_t cp = previousCodePoint(text, i);
        // A code point can be both cased and case-ignorable, so this test has to come first.
        if (isCaseIgnorable(cp)) continue;
        casedBefore = isCased(cp);
        break;
    }
    if (!casedBefore) return false;
    for (size_t i = end; i < text.size();) {
        const uint32_t cp = nextCodePoint(text, i);
        if (isCaseIgnorable(cp)) continue;
        return !isCased(cp);
    }
    return true;
}

}  // namespace

void appendLowerCase(std::string& out, uint32_t codePoint) { appendMapped(out, codePoint, kLower); }

void appendUpperCase(std::string& out, uint32_t codePoint) { appendMapped(out, codePoint, kUpper); }

std::string toLowerCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const uint32_t cp = nextCodePoint(text, i);
        // In ΟΔΟΣ the last letter becomes ς. In ΣΑ, or for a lone Σ, no cased letter stands before
        // it and the table decides.
        if (cp == kCapitalSigma && endsWord(text, start, i)) appendUtf8(out, kFinalSigma);
        else appendLowerCase(out, cp);
    }
    return out;
}

std::string toUpperCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) appendUpperCase(out, nextCodePoint(text, i));
    return out;
}

bool isAlphanumeric(uint32_t codePoint) { return inRanges(codePoint, kAlphanumeric); }

}  // namespace tagsmith::unicode
