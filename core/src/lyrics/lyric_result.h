// The library's own lyric result: what the views of a LyricOutput point into.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/lyrics.h"

namespace zarn::core::lyrics {

inline constexpr size_t kMaxLines = 4096;
inline constexpr size_t kMaxWords = 16384;

// A run of bytes in the result's text pool.
struct TextSpan {
    uint32_t offset = 0;
    uint32_t length = 0;
};

// Absent times and pitches are the output record's own markers, which no
// parsed value reaches; the word then takes 32 bytes, not 48.
struct ResultWord {
    int64_t start = 0;
    int64_t end = ZARN_LYRICS_NO_TIME;
    TextSpan text;
    int32_t pitch = ZARN_LYRICS_NO_PITCH;
    uint32_t noteType = 0;
};

// A line's words are `wordCount` entries of the result's word list from
// `firstWord`; lines of a repeated LRC timestamp share theirs.
struct ResultLine {
    int64_t start = 0;
    std::optional<int64_t> end;
    TextSpan text;
    TextSpan voice;
    uint32_t firstWord = 0;
    uint32_t wordCount = 0;
};

struct LyricResult {
    std::optional<int64_t> playbackEnd;
    const char* profile = "";  // static text
    std::vector<ResultLine> lines;
    std::vector<ResultWord> words;
    std::string texts;  // every line, word and voice text, one after the other
    std::vector<std::string> notices;
    std::string audio;
    std::map<std::string, std::string> headers;
    int64_t offset = 0;
    int64_t playbackStart = 0;

    // Flattened views, built once after a successful parse.
    std::vector<LyricHeaderPair> headerViews;
    std::vector<LyricLineView> lineViews;
    std::vector<LyricWordView> wordViews;
    std::vector<LyricView> noticeViews;

    // Room for what a text of `inputBytes` yields at most, so that the pool
    // and the word list are allocated once instead of growing by doubling;
    // every kept word takes at least six input bytes.
    void reserveFor(size_t inputBytes, bool wordTimed) {
        texts.reserve(inputBytes);
        if (wordTimed) words.reserve(std::min(inputBytes / 6 + 1, kMaxWords));
    }
    // Appends to the pool and names the appended bytes.
    TextSpan keep(std::string_view text) {
        TextSpan span{static_cast<uint32_t>(texts.size()), static_cast<uint32_t>(text.size())};
        texts.append(text);
        return span;
    }
    // The bytes appended since `offset`.
    TextSpan since(uint32_t offset) const {
        return TextSpan{offset, static_cast<uint32_t>(texts.size() - offset)};
    }
    uint32_t poolEnd() const { return static_cast<uint32_t>(texts.size()); }
};

// Stable sort by start, the order every timeline is handed out in.
void sortLinesByStart(std::vector<ResultLine>& lines);

// Each parser fills `result` and returns null, or returns its message.
const char* parse_lrc(std::string_view text, bool wordProfile, LyricResult& result);
const char* parse_subtitles(std::string_view text, bool webVtt, LyricResult& result);
const char* parse_ultrastar(std::string_view text, LyricResult& result);
const char* parse_sylt(const SyltSegment* segments, uint64_t count, LyricResult& result);

}  // namespace zarn::core::lyrics
