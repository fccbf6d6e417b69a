// The legacy ID3v2 header rule: ID3v2.2 to ID3v2.4 with the flags each
// version defines; the length includes an ID3v2.4 footer.
#pragma once

#include <cstdint>

#include "failure/outcome.h"
#include "lib/bytes.h"

namespace tagsmith::legacy {

Outcome<uint64_t> parseLegacyHeader(ByteSpan buffer);

}  // namespace tagsmith::legacy
