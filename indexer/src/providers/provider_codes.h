// Karaoke provider codes as the index store reads them: 1 to 3 ASCII
// digits or upper-case letters, or no code at all (never an empty string).
// The catalogue is the core's one table of known providers. Nothing here
// reports an error: unusable input gives no code. Safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zarn::indexer::providers {

// Trims Unicode white space and upper-cases 1 to 3 ASCII letters or digits.
std::optional<std::string> normalize_code(std::string_view text);
// True when some catalogue code equals `text` byte for byte.
bool is_known_code(std::string_view text);
// A catalogue code in square brackets at the start or end of `text`
// ("Artist - Title [SC]"): the rest, trimmed, and the code; otherwise the
// trimmed text and no code.
std::pair<std::string, std::optional<std::string>> code_from_brackets(std::string_view text);

}  // namespace zarn::indexer::providers
