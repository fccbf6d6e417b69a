// The core checks its texts with the platform's UTF-8 validator, the same
// one that checks native paths.
#pragma once

#include "zarn/platform/utf8.h"

namespace zarn::core {

using platform::isValidUtf8;
using platform::validUtf8Prefix;

}  // namespace zarn::core
