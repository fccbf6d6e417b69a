// Big-endian 32- and 64-bit numbers inside frame and chunk bodies.
#pragma once

#include <cstdint>

#include "lib/bytes.h"

namespace tagsmith::lib {

// Needs four readable bytes at p; nothing checks this. The casts keep the shifts unsigned, since a
// plain byte would be promoted to int.
inline uint32_t readBigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

inline void writeBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline void appendBigEndian32(Bytes& out, uint32_t v) {
    out.insert(out.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                           static_cast<uint8_t>(v)});
}

// Needs eight readable bytes. The high half is widened before the shift, because shifting a 32-bit
// value by 32 is undefined.
inline uint64_t readBigEndian64(const uint8_t* p) {
    return static_cast<uint64_t>(readBigEndian32(p)) << 32 | readBigEndian32(p + 4);
}

// High half first, so that readBigEndian64 gives back the same number.
inline void appendBigEndian64(Bytes& out, uint64_t v) {
    appendBigEndian32(out, static_cast<uint32_t>(v >> 32));
    appendBigEndian32(out, static_cast<uint32_t>(v));
}

}  // namespace tagsmith::lib
