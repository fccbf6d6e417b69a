// The resident set size of this process in bytes, 0 when it cannot be read.
#pragma once

#include <cstdint>

namespace zarn::core {

uint64_t processResidentBytes() noexcept;

}  // namespace zarn::core
