// The inspection document of a CAF file: its fields, custom entries and
// raw Information entries, and what an edit may change.
#pragma once

#include "caf/caf_file.h"
#include "structured/value.h"

namespace tagsmith::caf {

structured::Value inspect(const CafFile& file);

}  // namespace tagsmith::caf
