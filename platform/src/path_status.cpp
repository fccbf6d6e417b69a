/*
 * Sorts what lstat reports about a path into four kinds, stamping regular files only. entryExists
 * builds on that result, while isSymbolicLink makes its own look.
 */
#include "zarn/platform/path_status.h"

#include <sys/stat.h>

#include <cerrno>

#include "status_stamp.h"

namespace zarn::platform {

PathStatus pathStatusNoFollow(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        // Only ENOENT counts as missing. ENOTDIR, as for "a/b" where "a" is a regular file, makes
        // the path unexaminable.
        if (errno == ENOENT) return {PathStatus::Missing, {}, std::nullopt};
        return {PathStatus::Unexaminable, {}, Error::fromErrno(errno)};
    }
    if (!S_ISREG(status.st_mode)) return {PathStatus::Other, {}, std::nullopt};
    return {PathStatus::RegularFile, stampOfStatus(status), std::nullopt};
}

Result<bool> entryExists(const std::filesystem::path& path) {
    PathStatus status = pathStatusNoFollow(path);
    if (status.error) return *status.error;
    return status.kind != PathStatus::Missing;
}

bool isSymbolicLink(const std::filesystem::path& path) noexcept {
    struct stat status {};
    // A failed look also gives false, so false does not show that anything is there.
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace zarn::platform
