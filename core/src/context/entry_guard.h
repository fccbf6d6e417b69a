// The common shape of a C entry on a context: the null answer, the
// context's recursive mutex, and a guard that turns any exception into the
// entry's default answer. Also the bounded readings of text and path
// arguments.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "context/core_context.h"

namespace zarn::core {

inline constexpr size_t kTextArgumentLimit = 32768;

// Runs `body(core)` under the context's mutex. Null context or an escaping
// exception gives `fallback`.
template <typename Result, typename Body>
Result lockedEntry(zarn_core* core, Result fallback, Body&& body) noexcept {
    if (core == nullptr) return fallback;
    try {
        std::lock_guard<std::recursive_mutex> lock(core->mutex);
        return body(*core);
    } catch (...) {
        return fallback;
    }
}

// The same for entries without a result.
template <typename Body>
void lockedAction(zarn_core* core, Body&& body) noexcept {
    if (core == nullptr) return;
    try {
        std::lock_guard<std::recursive_mutex> lock(core->mutex);
        body(*core);
    } catch (...) {
    }
}

// Null reads as empty; otherwise the text must end within 32,769 bytes.
std::optional<std::string> boundedText(const char* text, size_t limit = kTextArgumentLimit);
// As boundedText, and the text must be valid UTF-8.
std::optional<std::string> boundedPath(const char* path);

// Read a text or path argument of an entry that holds the lock; a refusal
// stores the message in the last error.
std::optional<std::string> readTextArgument(zarn_core& core, const char* text);
std::optional<std::string> readPathArgument(zarn_core& core, const char* path);

// Stores a message in the last error under the context's mutex.
void storeLastError(zarn_core& core, const char* message);

}  // namespace zarn::core
