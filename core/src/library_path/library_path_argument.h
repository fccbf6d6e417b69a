// The rule by which path-taking library entries admit a path from the
// host: a NUL-terminated UTF-8 text of at most 32768 bytes that is not
// empty or only white space. The admitted path is the whole text; the trim
// only tests emptiness, and nothing is normalised.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace zarn::core {

inline constexpr size_t kLibraryPathLimit = 32768;

// Never reads past the first NUL or past kLibraryPathLimit + 1 bytes.
std::optional<std::string_view> admitLibraryPath(const char* path) noexcept;

}  // namespace zarn::core
