// The core's lyric timeline records and the adapters that fill them from the
// library's lyric parser. Plain values with no ties to the library.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct LyricOutput;

namespace zarn::core {

struct LyricWord {
    int64_t startMs = 0;
    std::optional<int64_t> endMs;
    std::string text;
    std::optional<int32_t> pitch;
    uint8_t type = 0;
};

struct LyricLine {
    int64_t startMs = 0;
    std::optional<int64_t> endMs;
    std::string text;
    std::string voice;
    std::vector<LyricWord> words;
};

struct LyricDocument {
    std::string profile;
    std::map<std::string, std::string> headers;
    std::vector<LyricLine> lines;
    int64_t offsetMs = 0;
    bool timed = true;
    std::vector<std::string> notices;
    std::string audio;
    int64_t startMs = 0;
    std::optional<int64_t> endMs;
};

// A SYLT segment as the core holds it: time in milliseconds and UTF-8 text.
using SyltTextSegment = std::pair<uint32_t, std::string>;

// Each throws std::invalid_argument with the parser's message on refusal.
LyricDocument runLyricParser(uint32_t kind, std::string_view text, const std::vector<SyltTextSegment>& segments,
                             uint32_t timestampFormat, uint32_t contentType);
LyricDocument parseLrcLyrics(std::string_view text, bool wordProfile);
LyricDocument parseSubtitleLyrics(std::string_view text, bool webVtt);
LyricDocument parseUltraStarLyrics(std::string_view text);
LyricDocument parseSyltLyrics(const std::vector<SyltTextSegment>& segments, uint32_t timestampFormat,
                              uint32_t contentType);

// The adapter's checks and copy of an entry's output record.
LyricDocument copyLyricOutput(const LyricOutput& output);

// The one untimed line of an ID3 unsynchronised lyric (1 to 65,536 bytes of
// UTF-8 without NUL), built without the parser.
LyricDocument makeUntimedLyrics(std::string_view text);

}  // namespace zarn::core
