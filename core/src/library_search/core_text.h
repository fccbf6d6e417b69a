// The one-line cleanup every library text passes through: control bytes
// become spaces and white space goes from both ends. Bytes of 128 and above
// are never changed, so multi-byte characters pass untouched.
#pragma once

#include <string>

namespace zarn::core {

std::string cleanCoreText(std::string text);

}  // namespace zarn::core
