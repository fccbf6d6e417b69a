// One cell of the track or posting table: bounded, NUL-free, and escaped so
// that TAB, line feed, carriage return and backslash survive the table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/index_result.h"

namespace zarn::indexer {

inline constexpr uint64_t kFieldLimit = 32768;

// Over 32768 bytes is the admission error; a NUL byte "index field contains NUL".
IndexStatus check_field(std::string_view text);
// The length the field has once escaped; over 32768 is the admission error.
IndexResult<uint64_t> escaped_field_length(std::string_view text);
std::string escape_field(std::string_view text);
// Turns \\, \t, \n and \r back into their character; any other backslash
// stays as it is.
std::string unescape_field(std::string_view text);

}  // namespace zarn::indexer
