// The order of paths in the library: element by element, elements compared
// by their UTF-16 code units (so upper case before lower case, and
// U+E000..U+FFFF after every character beyond U+FFFF), a prefix first, and a
// directory separator before every other character.
#pragma once

#include <string_view>

namespace zarn::core {

// For UTF-8 paths without runs of separators (as the scan builds them).
bool mediaPathLess(std::string_view a, std::string_view b) noexcept;

}  // namespace zarn::core
