// ASF's little-endian WORD, DWORD and QWORD fields. Readers take offsets
// their callers have checked.
#pragma once

#include <cstdint>

#include "lib/bytes.h"

namespace tagsmith::asf {

// Reads and writes little-endian fields, building each width from two halves of the next smaller
// one, low half first: the bytes 34 12 read as 0x1234. The writers take 64-bit values and silently
// drop the bits above their width, so range checks belong before the call.
inline uint16_t word_at(ByteSpan b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
inline uint32_t dword_at(ByteSpan b, size_t at) { return word_at(b, at) | static_cast<uint32_t>(word_at(b, at + 2)) << 16; }
inline uint64_t qword_at(ByteSpan b, size_t at) { return dword_at(b, at) | static_cast<uint64_t>(dword_at(b, at + 4)) << 32; }

inline void put_word(Bytes& out, uint64_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put_dword(Bytes& out, uint64_t v) {
    put_word(out, v);
    put_word(out, v >> 16);
}
inline void put_qword(Bytes& out, uint64_t v) {
    put_dword(out, v);
    put_dword(out, v >> 32);
}

}  // namespace tagsmith::asf
