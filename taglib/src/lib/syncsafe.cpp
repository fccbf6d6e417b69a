/*
 * Packs and unpacks sizes in groups of seven bits: 257 is 00 00 02 01.
 */
#include "lib/syncsafe.h"

namespace tagsmith::lib {

Outcome<uint32_t> parseSyncsafeSize(ByteSpan b) {
    // OR-ing the bytes tests all four top bits at once.
    if (b.size() != 4 || (b[0] | b[1] | b[2] | b[3]) & 0x80) return fail("Invalid ID3 syncsafe size");
    return static_cast<uint32_t>(b[0]) << 21 | static_cast<uint32_t>(b[1]) << 14 | static_cast<uint32_t>(b[2]) << 7 |
           static_cast<uint32_t>(b[3]);
}

// Bits above the 28th are dropped silently, so n must stay below 268435456.
void appendSyncsafe(Bytes& out, uint32_t n) {
    out.push_back(static_cast<uint8_t>((n >> 21) & 0x7F));
    out.push_back(static_cast<uint8_t>((n >> 14) & 0x7F));
    out.push_back(static_cast<uint8_t>((n >> 7) & 0x7F));
    out.push_back(static_cast<uint8_t>(n & 0x7F));
}

}  // namespace tagsmith::lib
