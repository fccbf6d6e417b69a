// The rich edit application that rewrites a parsed ID3v2 tag from an edit
// document. A narrow stand-in until the full field model is in the library:
// it rebuilds the tag (frames byte for byte, header flags 0, no padding)
// for a document without members and refuses any edit.
#pragma once

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::rich {

// The new tag bytes (header included) or the refusal.
Outcome<Bytes> applyEdits(const lib::ParsedId3Tag& tag, const structured::Value& edits);

}  // namespace tagsmith::rich
