// Stable ascending order of JSON records by one non-negative integer member.
#pragma once

#include <string_view>
#include <vector>

#include "structured/value.h"

namespace tagsmith::structured {

// Records with equal keys keep their order. The callers sort only records
// they built or checked; a record without such a member sorts first.
void orderByUnsignedMember(std::vector<Value>& records, std::string_view member);

}  // namespace tagsmith::structured
