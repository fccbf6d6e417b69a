/*
 * Copies the bytes in one pass, dropping the 00 behind each FF: FF 00 E0 becomes FF E0.
 */
#include "lib/unsynchronization.h"

namespace tagsmith::lib {

Outcome<Bytes> removeUnsynchronization(ByteSpan b) {
    Bytes out;
    out.reserve(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        out.push_back(b[i]);
        // A final FF has no successor to check and is kept.
        if (b[i] != 0xFF || i + 1 >= b.size()) continue;
        const uint8_t next = b[i + 1];
        if (next == 0x00) {
            if (i + 2 < b.size() && b[i + 2] >= 0x01 && b[i + 2] <= 0xDF) return fail("Ambiguous unsynchronization escape");
            ++i;  // the inserted 00
        } else if (next >= 0xE0) {
            return fail("Unescaped synchronization in flagged ID3 data");
        }
    }
    return out;
}

}  // namespace tagsmith::lib
