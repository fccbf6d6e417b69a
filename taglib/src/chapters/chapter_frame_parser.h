// One CHAP or CTOC frame as a chapter record.
//
// Frame decoding is not built yet: every chapter frame reads as protected,
// so inspection lists it read only and no edit can rewrite or drop it.
#pragma once

#include <cstddef>

#include "failure/outcome.h"
#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::chapters {

Outcome<structured::Value> parse_frames(const lib::Id3FrameRecord& frame, size_t position, int version);

}  // namespace tagsmith::chapters
