// Standard Base64 (RFC 4648 alphabet, "=" padding) for picture data in
// inspection and edit documents.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/bytes.h"

namespace tagsmith::base64 {

std::string encode(ByteSpan bytes);

// Only canonical text: padding required, no white space, no non-zero
// trailing bits. Nothing for any other text.
std::optional<Bytes> decodeCanonical(std::string_view text);

}  // namespace tagsmith::base64
