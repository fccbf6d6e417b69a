// Scanning rules shared by the lyric parsers: lines, blanks, integers and
// the messages of the time readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zarn::core::lyrics {

inline constexpr uint64_t kLyricTextLimit = 262144;
inline constexpr size_t kLyricLineLimit = 8192;

// Space and horizontal tab only: no other character counts as a blank.
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Cuts `text` at LF, CR and CR LF, dropping a leading byte order mark.
// Returns the failure message, or null with `lines` filled.
const char* split_lines(std::string_view text, std::vector<std::string_view>& lines);

// Inline like the integer reader: every line of every parser passes here.
inline std::string_view trim_leading_either_char(std::string_view text, char first, char second) {
    size_t begin = 0;
    while (begin < text.size() && (text[begin] == first || text[begin] == second)) ++begin;
    return std::string_view(text.data() + begin, text.size() - begin);
}

inline std::string_view trim_either_char(std::string_view text, char first, char second) {
    text = trim_leading_either_char(text, first, second);
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == first || text[end - 1] == second)) --end;
    return std::string_view(text.data(), end);
}

inline std::string_view trimBlanks(std::string_view text) { return trim_either_char(text, ' ', '\t'); }
inline std::string_view trimLeadingBlanks(std::string_view text) {
    return trim_leading_either_char(text, ' ', '\t');
}

// Position of `c` in `text` from `from`, or npos. A plain loop: the fields
// searched are a few bytes long, where a library call costs more than it saves.
inline size_t findChar(std::string_view text, char c, size_t from = 0) {
    for (size_t i = from; i < text.size(); ++i)
        if (text[i] == c) return i;
    return std::string_view::npos;
}

std::optional<int64_t> parseLongInteger(std::string_view digits, bool negative);

// Digits, or a minus sign and digits, fitting signed 64 bits; nothing else.
// Inline: every time and beat field of a lyric text comes through here.
inline std::optional<int64_t> parse_integer(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    if (text.size() > 18) return parseLongInteger(text, negative);  // shorter ones cannot overflow
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// The message of a time-error code; codes above 13 read as 13.
const char* timeErrorMessage(uint32_t code);

}  // namespace zarn::core::lyrics
