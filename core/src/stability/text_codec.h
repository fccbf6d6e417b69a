// The core's byte encoder for texts it writes into status JSON and one-line
// fields. It sizes, then converts through the checked text codec, and
// records refusals under the boundary target it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boundary/boundary_rejection.h"

namespace zarn::core {

// Target 5 selects one-line escaping, 6 unescaping, any other the JSON
// string body. Throws std::length_error when the codec refuses.
std::string encodeCoreBytes(std::string_view text,
                            uint32_t target = static_cast<uint32_t>(BoundaryTarget::ByteEncoding));

}  // namespace zarn::core
