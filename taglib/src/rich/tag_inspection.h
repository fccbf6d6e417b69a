// The rich inspection snapshot of a parsed ID3v2 tag, as the conversion,
// secondary-tag and legacy entries place it in their reports. A narrow
// stand-in until the full field model is in the library: the basic fields,
// the frame ids and an empty picture list.
#pragma once

#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::rich {

// Never fails.
structured::Value inspectTag(const lib::ParsedId3Tag& tag);

}  // namespace tagsmith::rich
