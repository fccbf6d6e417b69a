// The seven basic fields of a leading ID3v2 tag edited as texts: frames of
// edited fields are dropped (a comment only when its descriptor is empty),
// every other frame is copied byte for byte, and the new frames follow in
// field order, in the tag's own version, without padding.
#pragma once

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::lib {

inline constexpr size_t kMaxBasicFieldBytes = 65536;

// The whole new tag, header included; the edits must be an object.
Outcome<Bytes> applyBasicEdits(const ParsedId3Tag& tag, const structured::Value& edits);

}  // namespace tagsmith::lib
