// ASCII-only lower-casing for file extensions, names and search text:
// bytes of multi-byte characters never change.
#pragma once

#include <string>

namespace zarn::core {

inline char asciiLower(char byte) noexcept {
    return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// Through the checked entry; throws std::length_error if it refuses.
std::string lowercaseAscii(std::string text);

}  // namespace zarn::core
