// LRC lines with bracketed timestamps and metadata tags, and the enhanced
// form with word timestamps in angle brackets.
#include <algorithm>
#include <limits>

#include "lyrics/lyric_messages.h"
#include "lyrics/lyric_result.h"
#include "lyrics/lyric_scan.h"
#include "media_batch/time_value.h"

namespace zarn::core::lyrics {
namespace {

constexpr size_t kMaxTimestampsPerLine = 4096;

using media_batch::TimeMode;

const char* readLrcTime(std::string_view text, int64_t& time) {
    uint32_t code = media_batch::read_time_value(text, TimeMode::Lrc, time);
    return code == 0 ? nullptr : timeErrorMessage(code);
}

std::string lowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

struct LrcState {
    bool wordProfile = false;
    bool offsetSeen = false;
    int64_t offset = 0;
    // Kept here so that its buffer is reused from line to line; readLine clears it first.
    std::vector<int64_t> timestamps;  // of the line being read
};

const char* readOffset(std::string_view value, LrcState& state) {
    if (state.offsetSeen) return "Multiple LRC offsets";
    // A flag of its own, because an offset of 0 counts as seen too.
    state.offsetSeen = true;
    // parse_integer takes a minus sign but no plus, so "+250" must lose its plus here.
    if (value.starts_with('+')) value.remove_prefix(1);
    auto number = parse_integer(value);
    if (!number) return kInvalidNumber;
    if (*number < std::numeric_limits<int32_t>::min() || *number > std::numeric_limits<int32_t>::max())
        return "LRC offset outside limits";
    state.offset = *number;
    return nullptr;
}

// Reads the words of an enhanced line into `line` and the result's word
// list; `rest` holds a "<". The word texts, kept one after the other, are
// the line's text.
const char* readWords(std::string_view rest, int64_t lineStart, LyricResult& result, ResultLine& line) {
    // Starting from the line's time refuses a first word that comes before its line; equal times
    // pass.
    int64_t previous = lineStart;
    const uint32_t textStart = result.poolEnd();
    line.firstWord = static_cast<uint32_t>(result.words.size());
    while (!rest.empty()) {
        if (rest.front() != '<') return "Text without enhanced LRC timestamp";
        size_t close = findChar(rest, '>');
        if (close == std::string_view::npos) return "Unclosed word timestamp";
        int64_t time = 0;
        if (const char* message = readLrcTime(rest.substr(1, close - 1), time)) return message;
        if (time < previous) return "Unordered word timing";
        previous = time;
        rest.remove_prefix(close + 1);
        size_t next = findChar(rest, '<');
        std::string_view text = rest.substr(0, next);
        rest.remove_prefix(text.size());
        // A stamp ends the word before it. With stamps 1, 2 and 3 around "Hel" and "lo", stamp 2
        // ends "Hel", stamp 3 ends "lo" and, with nothing after it, also ends the line. The size
        // test keeps a line's first stamp from closing a word of an earlier line.
        if (result.words.size() > line.firstWord) result.words.back().end = time;
        if (!text.empty()) {
            if (result.words.size() >= kMaxWords) return "Too many lyric words";
            result.words.push_back(ResultWord{time, ZARN_LYRICS_NO_TIME, result.keep(text), ZARN_LYRICS_NO_PITCH, 0});
        } else if (!rest.empty()) {
            return "Empty intermediate LRC word";
        } else {
            line.end = time;
        }
    }
    line.wordCount = static_cast<uint32_t>(result.words.size() - line.firstWord);
    line.text = result.since(textStart);
    return nullptr;
}

// Consumes the leading bracket tags, then treats what remains as the line's text. A tag that
// begins with a digit is a timestamp; others are metadata and must come before the first
// timestamp. `rest` must not be empty, which parse_lrc ensures by skipping empty lines.
const char* readLine(std::string_view rest, LrcState& state, LyricResult& result) {
    if (rest.front() != '[') return "Untimed LRC line";
    state.timestamps.clear();
    while (rest.starts_with('[')) {
        size_t close = findChar(rest, ']');
        if (close == std::string_view::npos) return "Unclosed LRC tag";
        std::string_view tag = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!tag.empty() && tag.front() >= '0' && tag.front() <= '9') {
            int64_t time = 0;
            if (const char* message = readLrcTime(tag, time)) return message;
            if (state.timestamps.size() >= kMaxTimestampsPerLine) return "Too many repeated timestamps";
            state.timestamps.push_back(time);
        } else if (state.timestamps.empty()) {
            size_t colon = tag.find(':');
            if (colon == std::string_view::npos) return "Invalid LRC metadata";
            std::string key = lowerAscii(tag.substr(0, colon));
            std::string_view value = tag.substr(colon + 1);
            if (key == "offset") {
                if (const char* message = readOffset(value, state)) return message;
            }
            // Keys are in lower case by now, so "[AR:a]" followed by "[ar:b]" leaves one header
            // with value "b". An offset is stored as written, plus sign included, since readOffset
            // trims its own copy.
            result.headers.insert_or_assign(std::move(key), std::string(value));
        } else {
            return "Metadata inside timed LRC line";
        }
    }
    if (state.timestamps.empty()) return rest.empty() ? nullptr : "Text after LRC metadata";
    // Each timestamp becomes a line of its own, so 4095 lines followed by a line with two stamps
    // are refused.
    if (result.lines.size() + state.timestamps.size() > kMaxLines) return "Too many lyric cues";

    ResultLine line;
    // A "<" anywhere in the text makes the line an enhanced one, which the plain profile refuses.
    if (rest.find('<') == std::string_view::npos) {
        line.text = result.keep(rest);
    } else if (!state.wordProfile) {
        return "Enhanced LRC requires word profile";
    } else if (state.timestamps.size() != 1) {
        return "Repeated word-timed LRC requires explicit resolution";
    } else if (const char* message = readWords(rest, state.timestamps.front(), result, line)) {
        return message;
    }
    // "[00:10][00:20]Hi" gives two lines that name the same bytes of the text pool.
    for (int64_t timestamp : state.timestamps) {
        line.start = timestamp;
        result.lines.push_back(line);
    }
    return nullptr;
}

// A positive offset moves lyrics earlier: with 500, a start of 12000 becomes 11500. Words are
// walked in the result's own list rather than through the lines, so each shifts once.
void shiftTimes(LyricResult& result, int64_t offset) {
    for (ResultLine& line : result.lines) {
        line.start -= offset;
        if (line.end) *line.end -= offset;
    }
    for (ResultWord& word : result.words) {
        word.start -= offset;
        // The marker for an absent end must keep its value, or it would read as a real time.
        if (word.end != ZARN_LYRICS_NO_TIME) word.end -= offset;
    }
}

}  // namespace

// Reads the lines in file order, then sorts and shifts them. Because the offset is applied at the
// end, its tag also moves lines that stand above it. A failure leaves `result` partly filled.
const char* parse_lrc(std::string_view text, bool wordProfile, LyricResult& result) {
    std::vector<std::string_view> lines;
    if (const char* message = split_lines(text, lines)) return message;
    LrcState state;
    state.wordProfile = wordProfile;
    result.lines.reserve(std::min(lines.size(), kMaxLines));
    for (std::string_view line : lines) {
        if (line.empty()) continue;
        if (const char* message = readLine(line, state, result)) return message;
    }
    if (result.lines.empty()) return "LRC contains no timed lyrics";
    // Lines refer to words and text by position, so moving them leaves those references valid.
    sortLinesByStart(result.lines);
    if (state.offset != 0) shiftTimes(result, state.offset);
    result.profile = wordProfile ? "lrc-angle-word" : "lrc-line";
    result.offset = state.offset;
    return nullptr;
}

}  // namespace zarn::core::lyrics
