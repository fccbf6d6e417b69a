// Core-side CSV field encodings. A refusal of an entry can come only from a
// broken string: it throws std::length_error, an inconsistent answer
// std::runtime_error; no partial field is returned.
#pragma once

#include <string>

namespace zarn::core {

// One line, formula guard, then quoting when the field needs it.
std::string encodeCsvField(std::string text);
// An apostrophe in front of a text that a spreadsheet would run as a formula.
std::string guardCsvFormula(std::string text);
// The single-line cleanup of encodeCsvField alone, for unquoted fields.
std::string cleanCsvText(std::string text);
// The ad delivery report's encoding: always quoted, apostrophe on formula starts.
std::string encodeAdCsvField(const std::string& text);

}  // namespace zarn::core
