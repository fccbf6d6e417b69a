// Reads a complete ID3v2.3/2.4 tag held in memory (header first) into its
// frames and basic fields. Bytes behind the tag are ignored.
#pragma once

#include <string_view>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "lib/parsed_id3_tag.h"

namespace tagsmith::lib {

inline constexpr size_t kMaxFrames = 65536;

Outcome<ParsedId3Tag> readBasicFields(ByteSpan buffer);

// The basic field a frame holds ("TDRC" and "TYER" both "year"), or null.
const char* basicFieldName(std::string_view id);

}  // namespace tagsmith::lib
