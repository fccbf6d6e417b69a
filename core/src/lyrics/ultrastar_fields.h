// Field readers of UltraStar note and header lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarn::core::lyrics {

// Skips blanks and reads one beat, length or pitch number (-10,000,000 to
// 10,000,000), leaving `rest` at the blank after it. Returns the message on
// failure.
const char* next_beat_field(std::string_view& rest, int64_t& value);

// A header decimal: digits and full stops (and minus signs when allowed),
// commas read as full stops when allowed. Nothing on refusal.
std::optional<double> parse_ultrastar_decimal(std::string_view text, bool commaAllowed, bool minusAllowed);

}  // namespace zarn::core::lyrics
