// Standard Base64 (RFC 4648) with "=" padding. The decoder takes only the
// canonical form: padding required, no white space, no stray trailing bits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/bytes.h"

namespace tagsmith::lib {

std::string encodeBase64(ByteSpan bytes);
std::optional<Bytes> decodeBase64(std::string_view text);

}  // namespace tagsmith::lib
