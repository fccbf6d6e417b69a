// Karaoke provider codes as the index store reads them: 1 to 3 ASCII
// digits or upper-case letters, or no code at all (never an empty string).
// The catalogue is the core's one table of known providers; the frames are
// those of an ID3v2 tag as the tag library reads it. Nothing here reports an
// error: unusable input gives no code. Safe on any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "lib/parsed_id3_tag.h"

namespace zarn::indexer::providers {

// Trims Unicode white space and upper-cases 1 to 3 ASCII letters or digits.
std::optional<std::string> normalize_code(std::string_view text);
// True when some catalogue code equals `text` byte for byte.
bool is_known_code(std::string_view text);
// True when some TXXX frame that decodes is described exactly
// "RUZAZID_PROVIDER"; frame flags do not matter.
bool has_provider_field(std::span<const tagsmith::lib::Id3FrameRecord> frames);
// The code of the one such frame, when it is unflagged and its value
// normalises; no code when there are two of them, even with equal values,
// or any of them is flagged or unusable. The catalogue is not consulted.
std::optional<std::string> find_provider_value(std::span<const tagsmith::lib::Id3FrameRecord> frames);
// A catalogue code in square brackets at the start or end of `text`
// ("Artist - Title [SC]"): the rest, trimmed, and the code; otherwise the
// trimmed text and no code.
std::pair<std::string, std::optional<std::string>> code_from_brackets(std::string_view text);

}  // namespace zarn::indexer::providers
