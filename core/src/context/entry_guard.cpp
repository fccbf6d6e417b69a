/*
 * Copies C strings into owned strings within a length limit; an empty optional means refusal,
 * which the readers taking a core also record as its last error.
 */
#include "context/entry_guard.h"

#include <cstring>

#include "text/utf8.h"

namespace zarn::core {

std::optional<std::string> boundedText(const char* text, size_t limit) {
    if (text == nullptr) return std::string();
    // Looking one byte past the limit is enough: 32,768 bytes before the terminator pass, 32,769
    // do not.
    size_t length = strnlen(text, limit + 1);
    if (length > limit) return std::nullopt;
    return std::string(text, length);
}

std::optional<std::string> boundedPath(const char* path) {
    std::optional<std::string> text = boundedText(path);
    if (text && !isValidUtf8(*text)) return std::nullopt;
    return text;
}

void storeLastError(zarn_core& core, const char* message) {
    // The mutex is recursive, so callers already holding it may enter.
    std::lock_guard<std::recursive_mutex> lock(core.mutex);
    core.lastError = message;
}

std::optional<std::string> readTextArgument(zarn_core& core, const char* text) {
    std::optional<std::string> value = boundedText(text);
    if (!value) storeLastError(core, kTextRefusedMessage);
    return value;
}

std::optional<std::string> readPathArgument(zarn_core& core, const char* path) {
    std::optional<std::string> value = boundedPath(path);
    if (!value) storeLastError(core, kPathRefusedMessage);
    return value;
}

}  // namespace zarn::core
