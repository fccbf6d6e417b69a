// The general rule on custom field names: 1 to 128 characters, no
// surrounding white space, no control characters.
#pragma once

#include <string_view>

#include "failure/outcome.h"

namespace tagsmith::rich {

Status validate_custom_name(std::string_view name);

}  // namespace tagsmith::rich
