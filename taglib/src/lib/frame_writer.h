// The one writer of ID3v2.3 and 2.4 frames: identifier, size (syncsafe in
// 2.4, plain big-endian in 2.3), the two flag bytes, then the body.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/bytes.h"

namespace tagsmith::lib {

// Appends the frame to `out`; flags are the status byte << 8 | format byte.
void appendFrame(Bytes& out, std::string_view id, ByteSpan body, uint16_t flags, int version);

}  // namespace tagsmith::lib
