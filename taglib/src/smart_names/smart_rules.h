// Smart renames: a new name for one audio file from its current name and
// rename rules applied in one fixed order (format, find and replace,
// removals, trimming, spacing, case, insertion, prefix and suffix,
// numbering). The extension comes back unchanged. Unsafe results are
// refused, never repaired. Pure and thread-safe.
#pragma once

#include <string>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::smart_names {

// {"ok":true,"filename":...}, or the first failure's text.
Outcome<structured::Value> apply_rules(const structured::Value& request);

// The name, unless it holds more than 4,096 bytes.
Outcome<std::string> bound_intermediate(std::string name);

}  // namespace tagsmith::smart_names
