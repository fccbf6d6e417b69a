/*
 * Reads LRC, SRT and WebVTT time texts into milliseconds and reports trouble as small numeric
 * codes. The raw-pointer entry checks its view, result slot and mode, then hands over to
 * readTimeText, which picks a reader by mode. An LRC text first meets a quick reader for the
 * common shape and goes on to the general rules only when that one declines it. SRT and WebVTT
 * share a single reader that differs in the separator and in whether the hours may be left out.
 * The result is written on success only, so a failing text leaves the caller's value as it was.
 */
#include "media_batch/time_value.h"

#include "boundary/view_check.h"
#include "lyrics/lyric_scan.h"

namespace zarn::core::media_batch {
namespace {

constexpr uint64_t kTimeTextLimit = 262144;
// Inclusive: 100000 minutes still pass. They come to 6,000,000,000 ms, which 32 bits cannot hold,
// so the arithmetic stays in int64_t.
constexpr int64_t kLrcMinuteLimit = 100000;
constexpr int64_t kSubtitleHourLimit = 1000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The shape almost every LRC time has: digits, a colon, digits, and an
// optional full stop with one to three digits. Answers false for any other
// shape, which the full rules below then judge.
bool readPlainLrcTime(std::string_view text, uint32_t& code, int64_t& result) {
    const size_t size = text.size();
    // "mm:ss.xx" and "mm:ss.xxx", what nearly every file writes, checked at once.
    if ((size == 8 || size == 9) && text[2] == ':' && text[5] == '.' && isDigit(text[0]) && isDigit(text[1]) &&
        isDigit(text[3]) && isDigit(text[4]) && isDigit(text[6]) && isDigit(text[7]) &&
        (size == 8 || isDigit(text[8]))) {
        const int64_t seconds = (text[3] - '0') * 10 + (text[4] - '0');
        // Answering true means the text is settled, not that it is valid: "01:75.00" ends here
        // with code 4 and the general rules never see it.
        if (seconds >= 60) {
            code = 4;
            return true;
        }
        // The digits count as tenths, hundredths and thousandths, so "01:23.45" gives 60000 +
        // 23000 + 450 = 83450.
        int64_t fraction = (text[6] - '0') * 100 + (text[7] - '0') * 10;
        if (size == 9) fraction += text[8] - '0';
        result = ((text[0] - '0') * 10 + (text[1] - '0')) * 60000 + seconds * 1000 + fraction;
        code = 0;
        return true;
    }
    size_t i = 0;
    int64_t minutes = 0, seconds = 0, fraction = 0;
    while (i < size && i < 7 && isDigit(text[i])) minutes = minutes * 10 + (text[i++] - '0');
    // Six digits of minutes are the most this path takes. A seventh digit, like a missing colon,
    // passes the text on to the general rules instead of failing it.
    if (i == 0 || i == 7 || i == size || text[i] != ':') return false;
    const size_t secondsStart = ++i;
    while (i < size && i - secondsStart < 3 && isDigit(text[i])) seconds = seconds * 10 + (text[i++] - '0');
    if (i == secondsStart || i - secondsStart == 3) return false;
    size_t fractionDigits = 0;
    if (i < size) {
        if (text[i] != '.') return false;
        const size_t fractionStart = ++i;
        // A fourth digit already leaves the shape; reading on could overflow.
        while (i < size && i - fractionStart < 4 && isDigit(text[i])) fraction = fraction * 10 + (text[i++] - '0');
        fractionDigits = i - fractionStart;
        if (i != size || fractionDigits == 0 || fractionDigits > 3) return false;
    }
    if (minutes > kLrcMinuteLimit || seconds >= 60) {
        code = 4;
        return true;
    }
    // Indexed by the number of fraction digits: ".5" is 5 * 100 = 500 ms, ".05" is 5 * 10 = 50 ms.
    // Without a fraction the index is 0 and the term vanishes.
    static constexpr int64_t kScale[] = {0, 100, 10, 1};
    result = minutes * 60000 + seconds * 1000 + fraction * kScale[fractionDigits];
    code = 0;
    return true;
}

uint32_t readLrcTime(std::string_view text, int64_t& result) {
    uint32_t code = 0;
    if (readPlainLrcTime(text, code, result)) return code;
    // A sign or blank in front is refused here, before parse_integer sees the text.
    if (text.empty() || !isDigit(text.front())) return 2;
    size_t colon = lyrics::findChar(text, ':');
    if (colon == std::string_view::npos) return 2;
    auto minutes = lyrics::parse_integer(text.substr(0, colon));
    if (!minutes) return 1;
    std::string_view rest = text.substr(colon + 1);
    if (rest.empty() || !isDigit(rest.front())) return 3;
    size_t stop = lyrics::findChar(rest, '.');
    // Without a full stop, stop is npos and substr takes the whole rest as seconds.
    auto seconds = lyrics::parse_integer(rest.substr(0, stop));
    if (!seconds) return 1;
    if (*minutes > kLrcMinuteLimit || *seconds >= 60) return 4;
    int64_t milliseconds = 0;
    if (stop != std::string_view::npos) {
        std::string_view fraction = rest.substr(stop + 1);
        if (fraction.empty() || fraction.size() > 3) return 5;
        auto value = lyrics::parse_integer(fraction);
        if (!value) return 1;
        // Keeps a signed fraction such as ".-5" from taking time away, should parse_integer give a
        // value for it.
        if (fraction.front() == '-') return 6;
        static constexpr int64_t kScale[] = {0, 100, 10, 1};
        milliseconds = *value * kScale[fraction.size()];
    }
    result = *minutes * 60000 + *seconds * 1000 + milliseconds;
    return 0;
}

// "MM:SS,mmm" (SRT) or "MM:SS.mmm" (WebVTT): nine characters.
uint32_t readMinutesSeconds(std::string_view part, char separator, int64_t& minutes,
                            int64_t& seconds, int64_t& milliseconds) {
    if (part.size() != 9) return 11;
    for (size_t i : {0, 1, 3, 4, 6, 7, 8})
        if (!isDigit(part[i])) return 11;
    if (part[2] != ':' || part[5] != separator) return 11;
    minutes = (part[0] - '0') * 10 + (part[1] - '0');
    seconds = (part[3] - '0') * 10 + (part[4] - '0');
    milliseconds = (part[6] - '0') * 100 + (part[7] - '0') * 10 + (part[8] - '0');
    // The three outputs are already written when this refuses; they are locals of
    // readSubtitleTime, which then returns before touching its result.
    if (minutes >= 60 || seconds >= 60) return 12;
    return 0;
}

uint32_t readSubtitleTime(std::string_view text, bool webVtt, int64_t& result) {
    size_t first = lyrics::findChar(text, ':');
    if (first == std::string_view::npos) return 7;
    int64_t hours = 0;
    std::string_view part = text;
    // A second colon is what tells that hours are present. With one colon the whole text is taken
    // as minutes and seconds, which WebVTT allows and SRT answers with code 10.
    if (lyrics::findChar(text, ':', first + 1) != std::string_view::npos) {
        std::string_view hourText = text.substr(0, first);
        if (hourText.size() < 2) return 8;
        for (char c : hourText)
            if (!isDigit(c)) return 8;
        auto value = lyrics::parse_integer(hourText);
        if (!value) return 1;
        if (*value > kSubtitleHourLimit) return 9;
        hours = *value;
        part = text.substr(first + 1);
        if (part.size() != 9) return 11;
    } else if (!webVtt) {
        return 10;
    }
    int64_t minutes = 0, seconds = 0, milliseconds = 0;
    if (uint32_t code = readMinutesSeconds(part, webVtt ? '.' : ',', minutes, seconds, milliseconds))
        return code;
    // "01:02:03,450" gives 3600000 + 120000 + 3000 + 450 = 3723450.
    result = hours * 3600000 + minutes * 60000 + seconds * 1000 + milliseconds;
    return 0;
}

}  // namespace

uint32_t readTimeText(std::string_view text, TimeMode mode, int64_t& result) noexcept {
    switch (mode) {
        case TimeMode::Lrc: return readLrcTime(text, result);
        case TimeMode::Srt: return readSubtitleTime(text, false, result);
        case TimeMode::WebVtt: return readSubtitleTime(text, true, result);
    }
    // Reached only when the value of mode matches none of the three enumerators.
    return kTimeRefused;
}

uint32_t read_time_value(const char* text, uint64_t length, uint32_t mode, int64_t* result) noexcept {
    if (length > kTimeTextLimit || !viewWellFormed(text, length)) return kTimeRefused;
    // The slot is judged before *result is formed below; the overlap test keeps the write from
    // landing in the text being read.
    if (!slotWellFormed(result) || viewsOverlap(text, length, result, sizeof(*result))) return kTimeRefused;
    if (mode > static_cast<uint32_t>(TimeMode::WebVtt)) return kTimeRefused;
    // For length 0 the view is built on a literal, so the caller's pointer is not used at all.
    return readTimeText(std::string_view(length == 0 ? "" : text, length), static_cast<TimeMode>(mode), *result);
}

}  // namespace zarn::core::media_batch
