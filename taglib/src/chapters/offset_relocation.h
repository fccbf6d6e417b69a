// Chapter byte offsets after a rewrite of the leading tag: the audio moves
// by the change of the tag's size, and so must every CHAP offset. Stand-in
// until chapter records are in the library: it succeeds where nothing has
// to move and refuses, rather than leave an offset stale, where something would.
#pragma once

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "lib/parsed_id3_tag.h"

namespace tagsmith::chapters {

Status relocateOffsets(const lib::ParsedId3Tag& original, Bytes& rewritten);

}  // namespace tagsmith::chapters
