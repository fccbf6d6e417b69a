// The two clocks: wall time for stamps compared with the file system's, and
// monotonic time for durations, which never jumps when the wall clock is set.
// Any thread may call them.
#pragma once

#include <cstdint>

namespace zarn::platform {

// Nanoseconds since 1970-01-01 UTC (CLOCK_REALTIME).
int64_t wallClockNs() noexcept;
// Nanoseconds since an arbitrary start (CLOCK_MONOTONIC); only differences mean anything.
int64_t monotonicClockNs() noexcept;

}  // namespace zarn::platform
