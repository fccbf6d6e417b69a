// The folder for this user's temporary files: $XDG_RUNTIME_DIR when it is
// a real folder owned by us and closed to others, else a 0700 folder
// "zarn-<uid>" in the system's temporary folder that we create and whose
// owner and mode we check. Never a shared folder where another user could
// plant a link.
#pragma once

#include <filesystem>
#include <optional>

namespace zarn::core {

// Nothing when no such folder can be had.
std::optional<std::filesystem::path> perUserTemporaryFolder();

// True when the path names a symbolic link itself (not what it points to).
bool isSymbolicLink(const std::filesystem::path& path) noexcept;

}  // namespace zarn::core
