// Karaoke provider codes: 1 to 3 ASCII digits or upper-case letters, or no
// code at all (never an empty string). A code from a tag is taken on its
// form alone; a code written in square brackets must also be in the
// catalogue. Nothing here reports an error: unusable input gives no code.
// Safe on any thread.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "lib/parsed_id3_tag.h"

namespace tagsmith::providers {

// Trims Unicode white space and upper-cases 1 to 3 ASCII letters or digits.
std::optional<std::string> normalize_code(std::string_view text);
// True when some catalogue entry's "code" equals `text` byte for byte.
bool is_known_code(std::string_view text);
// The normalised code of a bracket's text, kept only when the raw text has
// no white space at either end and the code is in the catalogue.
std::optional<std::string> accept_bracket_code(std::optional<std::string> code, std::string_view raw);

// True when some TXXX frame that decodes is described exactly
// "RUZAZID_PROVIDER"; frame flags do not matter.
bool has_provider_field(std::span<const lib::Id3FrameRecord> frames);
// The code of the one such frame, when it is unflagged and its value
// normalises; no code when there are two of them, even with equal values,
// or any of them is flagged or unusable. The catalogue is not consulted.
// After has_provider_field, no code means a field that is there but unusable.
std::optional<std::string> find_provider_value(std::span<const lib::Id3FrameRecord> frames);

// A catalogue code in square brackets at the start or end of `text`
// ("Artist - Title [SC]"): the rest, trimmed, and the code; otherwise the
// trimmed text and no code. A text that is only the bracket keeps it.
std::pair<std::string, std::optional<std::string>> code_from_brackets(std::string_view text);

// The bracket rule of code_from_brackets with the known codes given by the
// caller: the code and the trimmed rest beside the bracket (a view into
// `text`), or none. `text` must be UTF-8; `known` sees only normalised codes.
struct BracketMatch {
    std::string_view rest;
    std::string code;
};
std::optional<BracketMatch> match_brackets(std::string_view text,
                                           const std::function<bool(std::string_view)>& known);

}  // namespace tagsmith::providers
