// Compact JSON text of a value: no whitespace, members in stored order,
// doubles in their shortest round-trip form.
#pragma once

#include <string>

#include "structured/value.h"

namespace tagsmith::structured {

std::string compactJson(const Value& value);

}  // namespace tagsmith::structured
