/*
 * Converts between one ID3v2.4 timestamp and the separate year, day-month and time texts of
 * ID3v2.3. convertRecordingTimestamp takes a timestamp apart as far as it is valid, and
 * decideDateMerge builds one from three frames. Both apply the same two validity checks, so the
 * date and time rules are the same in either direction.
 */
#include "compat/recording_time.h"

#include "compat/text_encoding.h"

namespace tagsmith::compat {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

bool fourDigits(std::string_view text) { return text.size() == 4 && digit(text[0]) && digit(text[1]) && digit(text[2]) && digit(text[3]); }

// Reads exactly two characters without checking them; callers test for digits first.
int number(std::string_view two) { return (two[0] - '0') * 10 + (two[1] - '0'); }

}  // namespace

bool isValidYearAndDayMonth(std::string_view year, std::string_view dayMonth) {
    if (!fourDigits(year) || !fourDigits(dayMonth)) return false;
    const int y = number(year.substr(0, 2)) * 100 + number(year.substr(2, 2));
    const int day = number(dayMonth.substr(0, 2));
    const int month = number(dayMonth.substr(2, 2));
    if (month < 1 || month > 12) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int length = kDays[month - 1];
    // Century years are leap years only when divisible by 400: "2902" is valid for 2000 but not
    // for 1900.
    if (month == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) length = 29;
    return day >= 1 && day <= length;
}

bool isValidHourMinute(std::string_view text) {
    return fourDigits(text) && number(text.substr(0, 2)) <= 23 && number(text.substr(2, 2)) <= 59;
}

// Collects pairs from coarse to fine and returns early only when the text ends exactly where a
// valid part ends. Whatever falls through has something left over, such as seconds, a lone month
// or an impossible date, and reduce decides between keeping the pairs so far and refusing.
// "2021-03-09T14:05:30" with reduce gives 2021, 0903 and 1405.
Outcome<std::vector<std::pair<std::string, std::string>>> convertRecordingTimestamp(std::string_view ts, bool reduce) {
    if (ts.size() < 4 || !fourDigits(ts.substr(0, 4))) return fail("Invalid recording timestamp");
    std::vector<std::pair<std::string, std::string>> pairs{{"TYER", std::string(ts.substr(0, 4))}};
    if (ts.size() == 4) return pairs;
    // Positions below are 0-based: "-" at 4 and 7, "T" at 10, ":" at 13.
    if (ts.size() >= 10 && ts[4] == '-' && ts[7] == '-' && digit(ts[5]) && digit(ts[6]) && digit(ts[8]) && digit(ts[9])) {
        // TDAT puts the day before the month, so "2021-03-09" becomes "0903".
        std::string dayMonth{ts[8], ts[9], ts[5], ts[6]};
        if (isValidYearAndDayMonth(ts.substr(0, 4), dayMonth)) {
            pairs.emplace_back("TDAT", dayMonth);
            if (ts.size() == 10) return pairs;
            if (ts.size() >= 16 && ts[10] == 'T' && ts[13] == ':' && digit(ts[11]) && digit(ts[12]) && digit(ts[14]) &&
                digit(ts[15])) {
                std::string hourMinute{ts[11], ts[12], ts[14], ts[15]};
                // The time is looked at only after the date has proved valid, so TIME is not
                // written without TDAT.
                if (isValidHourMinute(hourMinute)) {
                    pairs.emplace_back("TIME", hourMinute);
                    if (ts.size() == 16) return pairs;
                }
            }
        }
    }
    if (reduce) return pairs;
    return fail("ID3v2.3 cannot retain this timestamp's complete precision");
}

std::optional<DateMerge> decideDateMerge(const std::vector<lib::Id3FrameRecord>& frames, const structured::Value& resolutions) {
    struct Part {
        std::optional<size_t> index;
        std::string text;
    };
    auto take = [&](std::string_view id) {
        Part part;
        auto text = singleFrameText(frames, id);
        // The first test catches a missing or repeated frame, the second a failed decode. For TYER
        // or TDAT the empty index then ends the merge.
        if (!text || !*text) return part;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].id == id) part.index = i;
        }
        part.text = std::move(text->value());
        return part;
    };
    Part year = take("TYER"), date = take("TDAT"), time = take("TIME");
    if (!year.index || !date.index || !isValidYearAndDayMonth(year.text, date.text)) return std::nullopt;
    if (time.index && !isValidHourMinute(time.text)) return std::nullopt;
    // A resolution on one of the three frames is a decision about that frame alone, which merging
    // would override.
    if (anyIndexHasResolution({year.index, date.index, time.index}, resolutions)) return std::nullopt;
    DateMerge merge{*year.index, *date.index, time.index, year.text};
    // The merge starts with the year as its timestamp. From day-month "0903" this adds "-03-09",
    // swapping the two halves, and from "1405" the next line adds "T14:05".
    merge.timestamp += "-" + date.text.substr(2, 2) + "-" + date.text.substr(0, 2);
    if (time.index) merge.timestamp += "T" + time.text.substr(0, 2) + ":" + time.text.substr(2, 2);
    return merge;
}

}  // namespace tagsmith::compat
