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
    // Room for lines of eight bytes on average, so that short lines (UltraStar
    // notes) do not regrow the list.
    lines.reserve(text.size() / 8 + 1);
    const char* cursor = text.data();
    const char* const end = cursor + text.size();
    // The next LF and the next CR at or after the cursor, each found with
    // memchr and kept until the cursor passes it: a text without CR is
    // searched for one only once.
    const char* nextLf = nullptr;
    const char* nextCr = nullptr;
    while (cursor < end) {
        if (nextLf == nullptr || nextLf < cursor) {
            nextLf = static_cast<const char*>(std::memchr(cursor, '\n', static_cast<size_t>(end - cursor)));
            if (nextLf == nullptr) nextLf = end;
        }
        if (nextCr == nullptr || nextCr < cursor) {
            nextCr = static_cast<const char*>(std::memchr(cursor, '\r', static_cast<size_t>(end - cursor)));
            if (nextCr == nullptr) nextCr = end;
        }
        const char* stop = nextCr < nextLf ? nextCr : nextLf;
        if (static_cast<size_t>(stop - cursor) > kLyricLineLimit) return kLineTooLong;
        lines.emplace_back(cursor, static_cast<size_t>(stop - cursor));
        if (stop == end) break;
        cursor = stop + ((*stop == '\r' && stop + 1 < end && stop[1] == '\n') ? 2 : 1);
    }
    return nullptr;
}

std::optional<int64_t> parseLongInteger(std::string_view digits, bool negative) {
    // Accumulate negatively so that the signed minimum reads too.
    int64_t value = 0;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        int digit = c - '0';
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == kMin) return std::nullopt;
    return -value;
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
