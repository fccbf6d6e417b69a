// Base64url (RFC 4648 section 5) as signed documents carry it: no padding,
// and the unused low bits of the last character must be zero, so every
// byte string has exactly one accepted text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zarn::core {

// Decodes a non-empty text of at most `maximum` decoded bytes into `out`.
// False for anything else; `out` is then left empty.
bool decodeBase64Url(std::string_view text, size_t maximum, std::vector<uint8_t>& out);

}  // namespace zarn::core
