// File names built from a format ("%a - %t", "%artist%") and a song's
// metadata fields: placeholders filled, unsafe characters replaced, the
// audio extension appended. Requests whose "action" is "smart" go to the
// smart rename rules instead. Pure and thread-safe.
#pragma once

#include <optional>
#include <string_view>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::filename {

// {"ok":true,"filename":...}, or the first failure's text. A request that
// is not an object is read as one without keys.
Outcome<structured::Value> process_request(const structured::Value& request);

// The field a placeholder name ("a", "artist", "tracknumber") reads.
std::optional<std::string_view> placeholder_field(std::string_view name);

}  // namespace tagsmith::filename
