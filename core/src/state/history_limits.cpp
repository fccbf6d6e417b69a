// Sizing rules of the operator history's undo journal.
#include <limits>

#include "zarn/state.h"

namespace {

constexpr uint64_t kLargestCapacity = 512;
constexpr uint64_t kCountedByteLimit = 134217728;  // 128 MiB

}  // namespace

// Brings the request into the range 1 to 512: 0 gives 1 and 600 gives 512.
extern "C" uint64_t zarn_lib_history_capacity(uint64_t requested) noexcept {
    if (requested == 0) return 1;
    return requested > kLargestCapacity ? kLargestCapacity : requested;
}

// A single step is kept however large it is, and a total of exactly the limit does not evict.
extern "C" bool zarn_lib_history_evict(uint64_t steps, uint64_t countedBytes) noexcept {
    return steps >= 2 && countedBytes > kCountedByteLimit;
}

extern "C" uint64_t zarn_lib_saturating_size(uint64_t base, uint64_t count, uint64_t size) noexcept {
    constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();
    // Dividing finds the overflow without causing it; the zero test guards the division.
    if (size != 0 && count > kSaturated / size) return kSaturated;
    uint64_t product = count * size;
    return base > kSaturated - product ? kSaturated : base + product;
}
