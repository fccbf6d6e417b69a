// Forwarders of the operator history's sizing rules (see zarn/state.h).
#pragma once

#include <cstdint>

#include "zarn/state.h"

namespace zarn::core {

inline uint64_t historyCapacity(uint64_t requested) noexcept { return zarn_lib_history_capacity(requested); }
inline bool historyShouldEvict(uint64_t steps, uint64_t countedBytes) noexcept {
    return zarn_lib_history_evict(steps, countedBytes);
}
inline uint64_t saturatingSize(uint64_t base, uint64_t count, uint64_t size) noexcept {
    return zarn_lib_saturating_size(base, count, size);
}

}  // namespace zarn::core
