/*
 * Opens paths so that only descriptors of regular files are handed out. openRegular looks at the
 * path first and then calls openChecked; the listed variants go there directly. openChecked takes
 * the status from the descriptor itself and closes it again if that fails or the kind is wrong.
 */
#include "regular_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zarn::platform {
namespace {

Error refusalOfKind(mode_t mode) {
    return Error::refused(S_ISLNK(mode) ? Refusal::Link : Refusal::NotRegularFile);
}

// The open and the look at the open descriptor.
Result<int> openChecked(int folder, const char* path, int flags, bool followLinks, struct stat& opened,
                        mode_t mode) {
    // O_NONBLOCK keeps an open that loses the race to a FIFO from waiting.
    const int all = flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int descriptor;
    do {
        descriptor = ::openat(folder, path, all, mode);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        // With O_NOFOLLOW a final link makes the open fail with ELOOP. When links are followed,
        // ELOOP means too many of them and stays a plain system error.
        if (errno == ELOOP && !followLinks) return Error::refused(Refusal::Link);
        return Error::fromErrno(errno);
    }
    if (::fstat(descriptor, &opened) != 0) {
        const int code = errno;
        ::close(descriptor);
        return Error::fromErrno(code);
    }
    if (!S_ISREG(opened.st_mode)) {
        ::close(descriptor);
        return refusalOfKind(opened.st_mode);
    }
    return descriptor;
}

}  // namespace

Result<int> openRegular(const std::filesystem::path& path, int flags, bool followLinks, struct stat& opened,
                        mode_t mode) {
    struct stat before {};
    // The look treats a final link as the open will; lstat shows the link itself, which is then
    // refused below.
    const int looked = followLinks ? ::stat(path.c_str(), &before) : ::lstat(path.c_str(), &before);
    if (looked != 0) {
        // A missing path is acceptable only when the open may create it; other failures, such as
        // EACCES, end here.
        if (errno != ENOENT || !(flags & O_CREAT)) return Error::fromErrno(errno);
    } else if (!S_ISREG(before.st_mode)) {
        return refusalOfKind(before.st_mode);
    }
    return openChecked(AT_FDCWD, path.c_str(), flags | (followLinks ? 0 : O_NOFOLLOW), followLinks, opened, mode);
}

Result<int> openListedRegular(const std::filesystem::path& path, struct stat& opened) {
    // The mode of 0 has no effect, as it is used only when a file is created.
    return openChecked(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW, false, opened, 0);
}

Result<int> openListedRegularAt(int folder, const char* name, struct stat& opened) {
    return openChecked(folder, name, O_RDONLY | O_NOFOLLOW, false, opened, 0);
}

}  // namespace zarn::platform
