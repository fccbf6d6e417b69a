// The warnings of an inspection document's "multiple" map: a field with
// several values is replaced whole by an edit, and the editors say so.
#pragma once

#include <string>
#include <vector>

#include "structured/value.h"

namespace tagsmith::media {

// One "<name>: multiple values; changing this field replaces them" per
// member, in order, whose value is an array of more than one element.
std::vector<std::string> collect_multi_value_warnings(const structured::Value& multiple);

}  // namespace tagsmith::media
