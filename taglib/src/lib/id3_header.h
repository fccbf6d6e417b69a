// The strict ID3v2 header rule: only ID3v2.3 and ID3v2.4 tags without any
// header flag, at most 16 MiB behind the header.
#pragma once

#include <cstdint>

#include "failure/outcome.h"
#include "lib/bytes.h"

namespace tagsmith::lib {

inline constexpr uint32_t kMaxTagBody = 16777216;
// A whole leading tag as the entries take it: the largest body and its header.
inline constexpr size_t kLeadingTagLimit = kMaxTagBody + 10;

// 0 when the buffer does not begin with "ID3", else the tag length with
// its 10-byte header; or the refusal text.
Outcome<uint64_t> parseId3Header(ByteSpan buffer);

bool beginsWithId3(ByteSpan buffer);

}  // namespace tagsmith::lib
