// Value lists of multi-value and custom fields, and custom field names: the
// checks every edit path shares.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::rich {

inline constexpr size_t kMaxValues = 64;
inline constexpr size_t kMaxValueCharacters = 4096;
inline constexpr size_t kMaxCustomNameCharacters = 128;

// One element: a string of 1-4096 characters without NUL, returned unchanged.
Outcome<std::string> checkValueElement(const structured::Value& element);

// An array of at most 64 such strings, in order; empty means remove.
Outcome<std::vector<std::string>> parseValueList(const structured::Value& value);

// The same rules over texts already in hand (inspection's read-only test).
bool isValidValueList(const std::vector<std::string>& values);

// 1-128 characters, untrimmable, no C0 or C1 control characters.
Status validateCustomName(std::string_view name);

}  // namespace tagsmith::rich
