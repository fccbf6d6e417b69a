// Chapter byte offsets after a rewrite of the leading tag: the audio moved
// by the change of the tag's size, and so must every CHAP start and end
// offset (0xFFFFFFFF means "no offset").
#pragma once

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "lib/parsed_id3_tag.h"

namespace tagsmith::chapters {

// Moves the offsets in newTag in place. Refuses chapter frames it cannot
// read safely and offsets that would become wrong; on a refusal newTag may
// be partly changed and must be discarded.
Status relocate_offsets(const lib::ParsedId3Tag& original, Bytes& newTag);

}  // namespace tagsmith::chapters
