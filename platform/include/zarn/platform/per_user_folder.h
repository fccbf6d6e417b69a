// The folder for this user's temporary files: $XDG_RUNTIME_DIR when it is
// a real folder owned by us and closed to others, else a 0700 folder
// "zarn-<uid>" in the system's temporary folder that we create and whose
// owner and mode we check. Never a shared folder where another user could
// plant a link. Any thread may call it; it reads the environment.
#pragma once

#include <filesystem>

#include "zarn/platform/error.h"

namespace zarn::platform {

// Refused (NotPrivate) when the fallback folder is a link, not a folder,
// not ours or open to others; the errno when it cannot be made.
Result<std::filesystem::path> perUserTemporaryFolder();

}  // namespace zarn::platform
