#include "lyrics/lyric_scan.h"

#include <cstring>
#include <limits>

#include "lyrics/lyric_messages.h"

namespace zarn::core::lyrics {

const char* split_lines(std::string_view text, std::vector<std::string_view>& lines) {
    lines.clear();
    if (text.size() > kLyricTextLimit) return kInputTooLarge;
    if (!text.empty() && std::memchr(text.data(), 0, text.size()) != nullptr) return kNotUtf8;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    lines.reserve(text.size() / 32 + 1);
    size_t start = 0;
    const size_t size = text.size();
    while (start < size) {
        size_t stop = start;
        while (stop < size && text[stop] != '\n' && text[stop] != '\r') ++stop;
        if (stop - start > kLyricLineLimit) return kLineTooLong;
        lines.push_back(text.substr(start, stop - start));
        if (stop == size) break;
        start = stop + ((text[stop] == '\r' && stop + 1 < size && text[stop + 1] == '\n') ? 2 : 1);
    }
    return nullptr;
}

std::string_view trim_leading_either_char(std::string_view text, char first, char second) {
    size_t begin = 0;
    while (begin < text.size() && (text[begin] == first || text[begin] == second)) ++begin;
    return text.substr(begin);
}

std::string_view trim_either_char(std::string_view text, char first, char second) {
    text = trim_leading_either_char(text, first, second);
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == first || text[end - 1] == second)) --end;
    return text.substr(0, end);
}

std::optional<int64_t> parse_integer(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    if (text.size() <= 18) {  // cannot overflow: the common case of every time and beat field
        int64_t value = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return negative ? -value : value;
    }
    // Accumulate negatively so that the signed minimum reads too.
    int64_t value = 0;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        int digit = c - '0';
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == kMin) return std::nullopt;
        return -value;
    }
    return value;
}

const char* timeErrorMessage(uint32_t code) {
    static constexpr const char* kMessages[] = {
        nullptr,
        kInvalidNumber,
        "Invalid lyric timestamp",
        "Invalid lyric seconds",
        "Lyric time outside limits",
        "Invalid lyric time fraction",
        "Negative lyric time fraction",
        "Invalid subtitle time",
        "Invalid subtitle hours",
        "Subtitle hours outside limit",
        "SRT requires hours",
        "Invalid subtitle time geometry",
        "Invalid subtitle minute/second",
        "Lyric time value range refused",
    };
    return kMessages[code > 13 ? 13 : code];
}

}  // namespace zarn::core::lyrics
