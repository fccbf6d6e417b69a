// The check of inspected records that a host sends back to a dry run: each
// must name its frame by a distinct "sourceIndex" of at most 65535 and carry
// a boolean "readOnly". Nothing else of a record is looked at.
#pragma once

#include <string_view>
#include <vector>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::structured {

inline constexpr uint64_t kMaxSourceIndex = 65535;

// badIndex for a missing or out-of-range index, badSource for a repeated
// index or a missing readOnly; the first failing record decides.
Status checkInspectedSources(const std::vector<Value>& records, std::string_view badIndex, std::string_view badSource);

}  // namespace tagsmith::structured
