/*
 * Writes a media file's provider code into the caller's buffer and returns 1, or returns 0 when
 * there is no usable code and -1 when the call or the path is refused or the outcome is Invalid.
 */
#include <cstring>

#include "library_path/library_path_argument.h"
#include "media_provider/media_provider_probe.h"
#include "zarn/media_provider.h"

extern "C" int32_t zarn_lib_media_provider_code(const char* path, char* output, uint64_t capacity) noexcept {
    constexpr uint64_t kCapacity = 4;  // three code bytes and the NUL
    if (output == nullptr || capacity < kCapacity) return -1;
    // Done before the path is looked at, so later failures leave an empty string.
    output[0] = '\0';
    const auto admitted = zarn::core::admitLibraryPath(path);
    if (!admitted) return -1;
    zarn::core::MediaProviderOutcome outcome;
    try {
        outcome = zarn::core::readMediaProviderCode(*admitted);
    } catch (...) {
        // Out of memory while reading the tags: the file tells nothing.
        return 0;
    }
    using Kind = zarn::core::MediaProviderOutcome::Kind;
    if (outcome.kind == Kind::Invalid) return -1;
    // A code of four or more bytes is dropped, not cut, since the NUL would not fit.
    if (outcome.kind == Kind::None || outcome.code.empty() || outcome.code.size() >= kCapacity) return 0;
    std::memcpy(output, outcome.code.data(), outcome.code.size());
    output[outcome.code.size()] = '\0';
    return 1;
}
