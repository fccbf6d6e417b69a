// Value lists of the edit document: at most 64 texts of 1 to 4096
// characters without U+0000, used unchanged.
#pragma once

#include <string>
#include <vector>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::rich {

inline constexpr size_t kMaxValues = 64;

Outcome<std::string> check_value_element(const structured::Value& element);
Outcome<std::vector<std::string>> parse_value_list(const structured::Value& list);
// The same rules over texts already read from a file.
bool is_value_list(const std::vector<std::string>& values);

}  // namespace tagsmith::rich
