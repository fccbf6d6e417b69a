// The rich metadata model as the conversion, secondary-tag and legacy
// entries call it: the inspection document of a read tag and the edit
// application that rewrites a tag. This is a narrow stand-in until the full
// field model is in the library: inspection gives the basic fields and the
// frame ids, and the edit application only rebuilds the tag when the edit
// document holds no member.
#pragma once

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::rich {

// The inspection document; never fails.
structured::Value inspectTag(const lib::ParsedId3Tag& tag);

// The rewritten tag: frames copied byte for byte, header flags 0, no padding.
Outcome<Bytes> applyEdits(const lib::ParsedId3Tag& tag, const structured::Value& edits);

}  // namespace tagsmith::rich
