// UTF-8 well-formedness as Unicode defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF, no truncated sequences. Native paths
// are checked with it, and the components check their texts with it too.
// Pure functions; any thread may call them.
#pragma once

#include <cstddef>
#include <string_view>

namespace zarn::platform {

bool isValidUtf8(const char* text, size_t length) noexcept;
// The length of the longest well-formed prefix: `length` for valid text,
// else the offset of the first byte that does not begin a valid sequence.
size_t validUtf8Prefix(const char* text, size_t length) noexcept;
inline bool isValidUtf8(std::string_view text) noexcept { return isValidUtf8(text.data(), text.size()); }

}  // namespace zarn::platform
