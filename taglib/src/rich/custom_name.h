// The general rule on custom field names (TXXX descriptions and their
// likes in other containers).
#pragma once

#include <string_view>

#include "failure/outcome.h"

namespace tagsmith::rich {

inline constexpr size_t kMaxCustomNameCharacters = 128;

// 1-128 characters, equal to itself trimmed, no C0 or C1 control characters.
Status validate_custom_name(std::string_view name);

}  // namespace tagsmith::rich
