// Dates and times between the two versions: the ID3v2.4 timestamp against
// the ID3v2.3 TYER, TDAT and TIME frames, and the merge of those three into
// one TDRC when a version 3 tag goes to version 4.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "failure/outcome.h"
#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::compat {

// (frame id, text) pairs: TYER, then TDAT and TIME as far as the timestamp
// is a valid date and time. Anything finer refuses "ID3v2.3 cannot retain
// this timestamp's complete precision" unless reduce keeps what fits.
Outcome<std::vector<std::pair<std::string, std::string>>> convertRecordingTimestamp(std::string_view timestamp, bool reduce);

// Four-digit year and DDMM: a real day of that month (Gregorian leap years).
bool isValidYearAndDayMonth(std::string_view year, std::string_view dayMonth);
// HHMM within 00:00 to 23:59.
bool isValidHourMinute(std::string_view text);

struct DateMerge {
    size_t yearIndex;
    size_t dateIndex;
    std::optional<size_t> timeIndex;
    std::string timestamp;  // yyyy-MM-dd or yyyy-MM-ddTHH:mm
};

// The merge of the only TYER, TDAT and (optional) TIME frames, when all are
// valid and none has a resolution of its own.
std::optional<DateMerge> decideDateMerge(const std::vector<lib::Id3FrameRecord>& frames, const structured::Value& resolutions);

}  // namespace tagsmith::compat
