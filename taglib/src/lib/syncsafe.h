// Syncsafe integers of ID3v2 headers: four bytes of seven bits each.
#pragma once

#include <cstdint>

#include "failure/outcome.h"
#include "lib/bytes.h"

namespace tagsmith::lib {

// The 28-bit value of four bytes, or "Invalid ID3 syncsafe size" when a
// byte has its top bit set.
Outcome<uint32_t> parseSyncsafeSize(ByteSpan fourBytes);

// The four 7-bit groups of n, most significant first.
void appendSyncsafe(Bytes& out, uint32_t n);

}  // namespace tagsmith::lib
