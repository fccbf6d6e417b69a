// Deep equality of structured values: same kinds (an integer never equals
// a double), arrays element by element, objects by member name whatever
// their order.
#pragma once

#include "structured/value.h"

namespace tagsmith::structured {

bool sameValue(const Value& left, const Value& right);

}  // namespace tagsmith::structured
