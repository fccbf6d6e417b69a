// CRC-32 of ISO 3309 and zlib, as ID3 extended headers carry it.
#pragma once

#include <cstdint>

#include "lib/bytes.h"

namespace tagsmith::lib {

uint32_t crc32(ByteSpan bytes);

}  // namespace tagsmith::lib
