// Time values of lyric and subtitle texts: "01:23.45" (LRC) and
// "00:01:23,450" (SRT) or "01:23.450" (WebVTT), read into milliseconds.
#pragma once

#include <cstdint>
#include <string_view>

namespace zarn::core::media_batch {

enum class TimeMode : uint32_t { Lrc = 0, Srt = 1, WebVtt = 2 };

// Time-error codes: 0 success, 1 to 12 a malformed time, 13 a refused call.
inline constexpr uint32_t kTimeRefused = 13;

// Reads `length` bytes at `text` in `mode` (0, 1 or 2) into *result. Refuses
// with 13, without reading, an oversized or malformed view, a null,
// misaligned or overlapping result slot, or an unknown mode.
uint32_t read_time_value(const char* text, uint64_t length, uint32_t mode, int64_t* result) noexcept;

// The readers behind it, for the lyric parsers: their views lie inside text
// the entry has checked and their result is a local, so the call checks
// would only repeat what is known.
uint32_t readTimeText(std::string_view text, TimeMode mode, int64_t& result) noexcept;

inline uint32_t read_time_value(std::string_view text, TimeMode mode, int64_t& result) noexcept {
    return readTimeText(text, mode, result);
}

}  // namespace zarn::core::media_batch
