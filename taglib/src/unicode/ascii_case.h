// ASCII case folding: only A-Z and a-z are folded, every other byte
// compares exactly.
#pragma once

#include <string_view>

namespace tagsmith::unicode {

// Equal length and equal bytes once A-Z are taken as a-z.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace tagsmith::unicode
