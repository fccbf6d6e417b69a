// A look at a path itself: a final symbolic link is never followed, so a
// link is reported as what it is. Any thread may call these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "zarn/platform/error.h"
#include "zarn/platform/file_stamp.h"

namespace zarn::platform {

struct PathStatus {
    enum Kind : uint8_t { Missing, RegularFile, Other, Unexaminable };
    Kind kind = Unexaminable;
    FileStamp stamp;             // set for a regular file
    std::optional<Error> error;  // set when unexaminable
};
// Other covers links, folders, FIFOs, sockets and devices.
PathStatus pathStatusNoFollow(const std::filesystem::path& path);

// Whether anything, a link included, is at `path`; the system's error when
// the path cannot be examined (a missing path is not an error).
Result<bool> entryExists(const std::filesystem::path& path);

// True when the path names a symbolic link itself (not what it points to).
bool isSymbolicLink(const std::filesystem::path& path) noexcept;

}  // namespace zarn::platform
