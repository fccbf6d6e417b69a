// Stored ASF strings: UTF-16LE with at most one terminating zero unit.
#pragma once

#include <string>
#include <string_view>

#include "failure/outcome.h"
#include "lib/bytes.h"

namespace tagsmith::asf {

// One final zero unit is dropped; any other zero unit is refused.
Outcome<std::string> decode_utf16(ByteSpan bytes);

// The text's units and one zero unit: always even, at least 2 bytes.
Bytes encode_utf16z(std::string_view text);

}  // namespace tagsmith::asf
