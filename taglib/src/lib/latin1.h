// Latin-1 (ISO-8859-1) text of ID3 encoding 0.
#pragma once

#include <string_view>

#include "failure/outcome.h"
#include "lib/bytes.h"

namespace tagsmith::lib {

// One byte per character; "Text is not representable in Latin-1" at the
// first character above U+00FF, with no bytes.
Outcome<Bytes> encode_latin1(std::string_view text);

}  // namespace tagsmith::lib
