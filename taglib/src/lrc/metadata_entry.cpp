/*
 * Checks one metadata entry and returns its key and value as owned strings, so the tag does not
 * depend on the entry afterwards. The shape is tested first, then the key, then the value, and an
 * offset key additionally needs a value that signed32 accepts.
 */
#include "lrc/metadata_entry.h"

#include <charconv>

#include "unicode/ascii_case.h"

namespace tagsmith::lrc {

namespace {

// At least one character must not be a digit, so "12" is refused and "a1" passes.
bool validKey(std::string_view key) {
    if (key.empty() || key.size() > 64) return false;
    bool nonDigit = false;
    for (char c : key) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!digit && !letter && c != '_' && c != '-') return false;
        nonDigit = nonDigit || !digit;
    }
    return nonDigit;
}

// Leaves the range check to from_chars, which reports an error beyond 32 bits: "-2147483648"
// passes, "2147483648" does not.
bool signed32(std::string_view value) {
    std::string_view digits = value;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty()) return false;
    // Needed although from_chars follows: "+-5" would otherwise lose its plus and be read as -5.
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    // from_chars takes "-" but not "+".
    std::string_view number = value[0] == '+' ? value.substr(1) : value;
    int32_t parsed = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    return error == std::errc() && end == number.data() + number.size();
}

}  // namespace

Status check_text_limits(std::string_view text, size_t limit) {
    // The length 3 is spelled out because the literal contains a NUL.
    if (text.size() > limit || text.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
        return fail("LRC text exceeds limits or contains an embedded line break/NUL");
    return Done{};
}

Outcome<MetadataTag> validate_metadata_entry(const structured::Value& entry) {
    if (!entry.is_object() || entry.size() != 2 || !entry.contains("key") || !entry.contains("value"))
        return fail("LRC metadata requires only key and value");
    const auto& key = entry["key"];
    const auto& value = entry["value"];
    if (!key.is_string()) return fail("LRC key must be a string");
    if (!value.is_string()) return fail("LRC value must be a string");
    // Copied only after both type checks, since get would throw on another type.
    MetadataTag tag{key.get<std::string>(), value.get<std::string>()};
    if (!validKey(tag.key)) return fail("Invalid LRC metadata key");
    if (auto limits = check_text_limits(tag.value, kMetadataValueLimit); !limits) return limits.failure();
    if (tag.value.find_first_of("[]") != std::string::npos) return fail("LRC metadata cannot contain brackets");
    if (unicode::equalsIgnoringAsciiCase(tag.key, "offset") && !signed32(tag.value))
        return fail("LRC offset must be a signed 32-bit millisecond integer");
    return tag;
}

}  // namespace tagsmith::lrc
