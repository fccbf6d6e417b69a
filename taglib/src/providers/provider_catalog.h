// The karaoke provider catalogue built into the program: one JSON document
// with "schemaVersion", "researchDate" and the 37 "providers" entries
// (code, name, kind, basis, source, evidence, note), in its fixed order.
#pragma once

#include "structured/value.h"

namespace tagsmith::providers {

// Parsed on the first call, then shared read-only by every thread.
const structured::Value& catalog();

}  // namespace tagsmith::providers
