// Forwarders of the operator history's sizing rules to the arithmetic
// entries of the record admission (see zarn/record_admission.h).
#pragma once

#include <cstdint>

#include "zarn/record_admission.h"

namespace zarn::core {

// The undo capacity: 1 for 0, at most 512.
inline uint64_t historyCapacity(uint64_t requested) noexcept { return zarn_lib_clamp_workers(requested); }
// True when the oldest step should go: at least 2 steps and more than 128 MiB counted.
inline bool historyShouldEvict(uint64_t steps, uint64_t countedBytes) noexcept {
    return zarn_lib_is_large_multi(steps, countedBytes);
}
// base + count * size, saturating.
inline uint64_t saturatingSize(uint64_t base, uint64_t count, uint64_t size) noexcept {
    return zarn_lib_mul_add_saturating(base, count, size);
}

}  // namespace zarn::core
