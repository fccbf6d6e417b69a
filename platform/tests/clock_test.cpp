/*
 * Compares the wall clock with the standard system clock and brackets the monotonic clock around a
 * sleep.
 */
#include "zarn/platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zarn::platform {
namespace {

TEST(Clock, WallTimeIsTheSystemClockAndMonotonicTimeOnlyMovesOn) {
    const int64_t system = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    // The two clocks are read at slightly different moments, so up to a second of difference is
    // allowed.
    EXPECT_LT(std::abs(wallClockNs() - system), 1'000'000'000);
    const int64_t start = monotonicClockNs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t later = monotonicClockNs();
    // The sleep lasts at least 20 ms; the loose upper bound catches a wrong unit without failing
    // on a busy machine.
    EXPECT_GE(later - start, 20'000'000);
    EXPECT_LT(later - start, 10'000'000'000);
}

}  // namespace
}  // namespace zarn::platform
