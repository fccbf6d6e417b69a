// Byte buffers of the ID3 code: owned copies, never views of a caller's buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tagsmith {

using Bytes = std::vector<uint8_t>;
using ByteSpan = std::span<const uint8_t>;

}  // namespace tagsmith
