/*
 * Keeps one state object per thread, so lookups, erasures and text copies here need no lock.
 */
#include "context/core_thread_state.h"

#include "context/core_context.h"

namespace zarn::core {

CoreThreadState& coreThreadState() noexcept {
    thread_local CoreThreadState state;
    return state;
}

ContextThreadState& contextThreadState(const zarn_core& core) { return coreThreadState().contexts[core.serial]; }

void forgetContextThreadState(const zarn_core& core) noexcept { coreThreadState().contexts.erase(core.serial); }

const char* returnText(std::string_view text) {
    // Answered before the buffer is touched, so an earlier non-empty result on this thread stays
    // readable.
    if (text.empty()) return "";
    std::string& buffer = coreThreadState().resultText;
    buffer.assign(text);
    return buffer.c_str();
}

}  // namespace zarn::core
