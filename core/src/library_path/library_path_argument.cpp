#include "library_path/library_path_argument.h"

#include <cstring>

#include "text/unicode_white_space.h"
#include "text/utf8.h"

namespace zarn::core {

std::optional<std::string_view> admitLibraryPath(const char* path) noexcept {
    if (path == nullptr) return std::nullopt;
    // strnlen stops at the NUL, so a short text is never read beyond its end.
    const size_t length = ::strnlen(path, kLibraryPathLimit + 1);
    if (length > kLibraryPathLimit) return std::nullopt;
    const std::string_view text(path, length);
    if (!isValidUtf8(text) || trimUnicodeWhiteSpace(text).empty()) return std::nullopt;
    return text;
}

}  // namespace zarn::core
