// Line-timed LRC text in and out: parsing into cues and metadata tags, and
// formatting validated cues and tags. Enhanced word timing is refused, and
// an offset tag is reported but never applied. Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::lrc {

// {"ok":true,"cues":[...],"metadata":[...],"offsetMs":n|null,
//  "offsetApplied":false,"reordered":bool}, cues sorted by time.
Outcome<structured::Value> parse(std::string_view text);

// The LRC text of the request's "cues" and "metadata": tags first, one line
// per cue, line feeds only.
Outcome<std::string> format(const structured::Value& request);

}  // namespace tagsmith::lrc
