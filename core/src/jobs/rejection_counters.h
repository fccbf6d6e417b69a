// Counters of refused work by reason, shared by the job queue and the task
// executor. Counter 0 and 6 are never counted; counter 7 holds a peak depth.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace zarn::core {

enum class RejectionReason : uint8_t {
    EmptyHandler = 1,
    Closed = 2,
    Full = 3,
    IdentityExhausted = 4,
    EnqueueFailure = 5,
};

struct RejectionCounters {
    static constexpr size_t kPeakDepth = 7;

    std::array<uint64_t, 8> counts{};
    uint8_t lastReason = 0;

    void count(RejectionReason reason) noexcept {
        uint64_t& counter = counts[static_cast<size_t>(reason)];
        if (counter != std::numeric_limits<uint64_t>::max()) ++counter;
        lastReason = static_cast<uint8_t>(reason);
    }
    void notePeak(uint64_t depth) noexcept {
        if (depth > counts[kPeakDepth]) counts[kPeakDepth] = depth;
    }
};

}  // namespace zarn::core
