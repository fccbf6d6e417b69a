// The one way this layer opens a file it means to read or write: only a
// regular file (or, when creating, nothing yet). The kind is looked at
// before the open, so a FIFO, socket or device is never opened (a FIFO
// would stall the caller or wake its writer), and again on the open
// descriptor, so a swap in between is caught. Descriptors are O_CLOEXEC.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>

#include "zarn/platform/error.h"

namespace zarn::platform {

// `flags` are the access mode plus O_CREAT / O_TRUNC as wanted. Without
// `followLinks` a final symbolic link is refused (Link). `opened` receives
// the open file's status. The caller closes the descriptor.
Result<int> openRegular(const std::filesystem::path& path, int flags, bool followLinks, struct stat& opened,
                        mode_t mode = 0644);
// Reading a path a directory listing has just given as a regular file, so
// the look before the open is spared; the descriptor is checked as above.
Result<int> openListedRegular(const std::filesystem::path& path, struct stat& opened);
// The same for `name` within the open folder `folder`.
Result<int> openListedRegularAt(int folder, const char* name, struct stat& opened);

}  // namespace zarn::platform
