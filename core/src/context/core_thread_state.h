// The per-thread state of the core's C interface, kept outside the context
// in thread-local storage and reached only from its own thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "boundary/boundary_rejection.h"

struct zarn_core;

namespace zarn::core {

// What the direct operation call keeps per context on one thread.
struct ContextThreadState {
    std::vector<std::pair<std::string, std::string>> apiParameters;
    BoundaryRejectionReport parameterRejections;
    std::string lastResult;
};

struct CoreThreadState {
    std::string resultText;
    // Keyed by the context's serial number, which no later context reuses.
    std::unordered_map<uint64_t, ContextThreadState> contexts;
};

CoreThreadState& coreThreadState() noexcept;

// This thread's state for the context, made on first use.
ContextThreadState& contextThreadState(const zarn_core& core);

// Drops this thread's state for the context (other threads keep theirs;
// they hold only copies and are keyed by a serial no one reuses).
void forgetContextThreadState(const zarn_core& core) noexcept;

// Copies `text` into this thread's result buffer and returns it; the empty
// text is a constant. Valid until the next text-returning entry on this thread.
const char* returnText(std::string_view text);

}  // namespace zarn::core
