/*
 * Holds the checks that decide what counts as a timestamp, a metadata tag, an offset and a list of
 * cues in line-timed LRC. The checks on structured values build on the ones on plain text:
 * validate_cues goes through check_cue_count and check_cue_text, and resolve_offset goes through
 * collect_offset_tags, which validates entries again. The functions keep no state; the running
 * text total belongs to the caller and has to start at 0 for a new list.
 */
#include "lrc/lrc_rules.h"

#include <limits>
#include <string>

#include "structured/whole_number.h"
#include "unicode/ascii_case.h"

namespace tagsmith::lrc {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text, so callers that need a digit test for emptiness themselves.
bool allDigits(std::string_view text) {
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

bool isOffsetKey(std::string_view key) { return unicode::equalsIgnoringAsciiCase(key, "offset"); }

// Takes one optional sign and then digits only: "+250" gives 250, while "+" and "--5" give
// nothing.
std::optional<int32_t> parseOffset(std::string_view value) {
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    if (value.empty() || !allDigits(value)) return std::nullopt;
    // Needs 64 bits, since 2147483648 must fit before the sign is applied: with a minus it is the
    // lowest accepted value, without one it is refused below.
    int64_t magnitude = 0;
    for (char c : value) {
        magnitude = magnitude * 10 + (c - '0');
        // Stops long digit runs before they overflow.
        if (magnitude > int64_t{1} << 31) return std::nullopt;
    }
    const int64_t number = negative ? -magnitude : magnitude;
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(number);
}

// A key made of digits only is refused, so a malformed timestamp such as "[01:75]" fails instead
// of passing as a tag with the key "01".
bool validKey(std::string_view key) {
    if (key.empty() || key.size() > 64) return false;
    bool nonDigit = false;
    for (char c : key) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !isDigit(c) && c != '_' && c != '-') return false;
        if (!isDigit(c)) nonDigit = true;
    }
    return nonDigit;
}

// A text that opens with "[timestamp]".
bool beginsWithTimestamp(std::string_view text) {
    if (text.empty() || text.front() != '[') return false;
    const size_t close = text.find(']', 1);
    return close != std::string_view::npos && parse_timestamp(text.substr(1, close - 1)).has_value();
}

// Any "<timestamp>" word timing, as enhanced LRC writes it.
bool holdsWordTiming(std::string_view text) {
    // Each segment ends before the next "<", so a stray one hides nothing: in "a<b<00:12>" the
    // segment "b" has no ">", and the next one yields "00:12".
    for (size_t open = text.find('<'); open != std::string_view::npos;) {
        const size_t next = text.find('<', open + 1);
        const std::string_view segment = text.substr(open + 1, next == std::string_view::npos ? next : next - open - 1);
        const size_t close = segment.find('>');
        if (close != std::string_view::npos && parse_timestamp(segment.substr(0, close))) return true;
        open = next;
    }
    return false;
}

}  // namespace

// Adds up milliseconds: "01:02.5" is 60000 + 2000 + 500 = 62500.
std::optional<uint32_t> parse_timestamp(std::string_view s) {
    const size_t colon = s.find(':');
    // At most 8 minute digits, which keeps the 64-bit sum below far from overflow.
    if (colon == std::string_view::npos || colon == 0 || colon > 8) return std::nullopt;
    const std::string_view minutes = s.substr(0, colon);
    if (!allDigits(minutes)) return std::nullopt;
    const std::string_view rest = s.substr(colon + 1);
    std::string_view fraction;
    const size_t dot = rest.find('.');
    if (dot != std::string_view::npos) {
        // With the dot at index 2, or without a dot and a length of exactly 2, both second digits
        // exist when they are read below.
        if (dot != 2) return std::nullopt;
        fraction = rest.substr(3);
    } else if (rest.size() != 2) {
        return std::nullopt;
    }
    if (!isDigit(rest[0]) || !isDigit(rest[1])) return std::nullopt;
    if (fraction.size() > 3 || !allDigits(fraction)) return std::nullopt;
    // Refuses a dot with nothing after it, as in "01:02.".
    if (fraction.empty() && s.back() == '.') return std::nullopt;
    const int seconds = (rest[0] - '0') * 10 + (rest[1] - '0');
    if (seconds > 59) return std::nullopt;
    uint64_t total = 0;
    for (char c : minutes) total = total * 10 + static_cast<uint64_t>(c - '0');
    total = total * 60000 + static_cast<uint64_t>(seconds) * 1000;
    uint64_t scaled = 0;
    for (char c : fraction) scaled = scaled * 10 + static_cast<uint64_t>(c - '0');
    // Pads the fraction to three digits: ".5" becomes 500 and ".05" becomes 50.
    for (size_t digits = fraction.size(); digits < 3; ++digits) scaled *= 10;
    total += scaled;
    // The last accepted time is "71582:47.295", which is 4294967295.
    if (total > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(total);
}

Status check_text_limits(std::string_view text, size_t limit) {
    // The explicit length 3 keeps the NUL in the search set; without it the literal would end
    // there.
    if (text.size() > limit || text.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
        return fail("LRC text exceeds limits or contains an embedded line break/NUL");
    return Done{};
}

// A size of 2 together with both names present rules out any further member.
Outcome<MetadataEntry> validate_metadata_entry(const structured::Value& entry) {
    if (!entry.is_object() || entry.size() != 2 || !entry.contains("key") || !entry.contains("value"))
        return fail("LRC metadata requires only key and value");
    const structured::Value& key = entry["key"];
    const structured::Value& value = entry["value"];
    if (!key.is_string()) return fail("LRC key must be a string");
    if (!value.is_string()) return fail("LRC value must be a string");
    const std::string_view keyText = key.get_ref<const std::string&>();
    const std::string_view valueText = value.get_ref<const std::string&>();
    if (!validKey(keyText)) return fail("Invalid LRC metadata key");
    if (auto limits = check_text_limits(valueText, kMetadataValueLimit); !limits) return limits.failure();
    // The parser takes a tag up to the last bracket of its line, so "[ar:a]b]" arrives here with
    // the value "a]b" and is refused.
    if (valueText.find_first_of("[]") != std::string_view::npos) return fail("LRC metadata cannot contain brackets");
    if (isOffsetKey(keyText) && !parseOffset(valueText))
        return fail("LRC offset must be a signed 32-bit millisecond integer");
    return MetadataEntry{keyText, valueText};
}

std::vector<MetadataEntry> collect_offset_tags(std::span<const structured::Value> entries) {
    std::vector<MetadataEntry> tags;
    for (const structured::Value& entry : entries) {
        auto valid = validate_metadata_entry(entry);
        if (valid && isOffsetKey(valid->key)) tags.push_back(*valid);
    }
    return tags;
}

// Success with an empty optional means no offset tag. Two tags are refused even when their values
// agree, as nothing here ranks one above the other.
Outcome<std::optional<int32_t>> resolve_offset(std::span<const structured::Value> entries) {
    const auto tags = collect_offset_tags(entries);
    if (tags.size() > 1) return fail("Multiple LRC offsets require explicit resolution");
    if (tags.empty()) return std::optional<int32_t>();
    // The collected tag passed validate_metadata_entry, so its value is known to parse.
    return parseOffset(tags.front().value);
}

Status check_cue_count(size_t count) {
    if (count < 1 || count > kMaxCues) return fail("LRC needs 1\u20134096 timed lines");
    return Done{};
}

// Refuses texts that would read back differently: one opening with "[00:05]" would turn into a
// further cue time. The size is added to total only after those checks pass.
Status check_cue_text(std::string_view text, size_t& total) {
    if (auto limits = check_text_limits(text, kCueTextLimit); !limits) return limits;
    if (beginsWithTimestamp(text))
        return fail("LRC line text cannot begin with another timestamp; use a reviewed alternative");
    if (holdsWordTiming(text)) return fail("Enhanced word-timed LRC requires a separate reviewed conversion");
    total += text.size();
    if (total > kTextTotalLimit) return fail("LRC exceeds 65536 lyric text bytes");
    return Done{};
}

// Checks cues in list order and stops at the first failure. Both previous and total carry over
// from cue to cue.
Status validate_cues(std::span<const structured::Value> cues) {
    if (auto count = check_cue_count(cues.size()); !count) return count;
    uint64_t previous = 0;
    size_t total = 0;
    for (const structured::Value& cue : cues) {
        if (!cue.is_object() || cue.size() != 2 || !cue.contains("time") || !cue.contains("text"))
            return fail("LRC cue requires only time and text");
        const auto time = structured::wholeNonNegative(cue["time"]);
        if (!time || *time > std::numeric_limits<uint32_t>::max())
            return fail("LRC time must be an unsigned 32-bit millisecond integer");
        // Equal times are allowed; only a step backwards fails.
        if (*time < previous) return fail("LRC cues must be chronological");
        const structured::Value& text = cue["text"];
        if (!text.is_string()) return fail("LRC cue text must be a string");
        if (auto checked = check_cue_text(text.get_ref<const std::string&>(), total); !checked) return checked;
        previous = *time;
    }
    return Done{};
}

}  // namespace tagsmith::lrc
