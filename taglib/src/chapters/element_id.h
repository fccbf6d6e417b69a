// The element-ID rule of chapter and table-of-contents frames: 1 to 255
// Latin-1 bytes without a zero byte, one character per byte.
#pragma once

#include <string>
#include <string_view>

#include "failure/outcome.h"
#include "lib/bytes.h"

namespace tagsmith::chapters {

// The ID's Latin-1 bytes, or "Chapter IDs must use Latin-1 bytes" /
// "Chapter IDs need 1–255 non-NUL bytes".
Outcome<Bytes> check_element_id(std::string_view text);

// The zero-terminated ID at the front of cursor, which moves past the
// terminator; "Unterminated chapter ID" without one.
Outcome<std::string> read_element_id(ByteSpan& cursor);

}  // namespace tagsmith::chapters
