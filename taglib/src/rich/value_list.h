// Value lists of multi-value and custom fields: at most 64 texts of 1 to
// 4096 characters without U+0000, used unchanged.
#pragma once

#include <string>
#include <vector>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::rich {

inline constexpr size_t kMaxValues = 64;
inline constexpr size_t kMaxValueCharacters = 4096;

// One element: a string of 1-4096 characters without NUL, returned unchanged.
Outcome<std::string> check_value_element(const structured::Value& element);

// An array of at most 64 such strings, in order; empty means remove.
Outcome<std::vector<std::string>> parse_value_list(const structured::Value& value);

// The same rules over texts already in hand (inspection's read-only test).
bool is_value_list(const std::vector<std::string>& values);

}  // namespace tagsmith::rich
