#include "lib/crc32.h"

namespace tagsmith::lib {

// Bit by bit: ID3 headers are small, and no table has to be kept.
uint32_t crc32(ByteSpan bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace tagsmith::lib
