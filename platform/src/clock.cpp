/*
 * Reads two system clocks as signed 64-bit nanosecond counts: 3 s and 5 ns give 3,000,000,005.
 */
#include "zarn/platform/clock.h"

#include <ctime>

namespace zarn::platform {
namespace {

int64_t nanosecondsOf(clockid_t clock) noexcept {
    struct timespec now {};
    ::clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

int64_t wallClockNs() noexcept { return nanosecondsOf(CLOCK_REALTIME); }
// Unaffected by changes to the wall clock, but not comparable with file times.
int64_t monotonicClockNs() noexcept { return nanosecondsOf(CLOCK_MONOTONIC); }

}  // namespace zarn::platform
