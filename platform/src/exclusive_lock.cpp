/*
 * Locks a freshly opened descriptor and keeps it open for as long as the object lives. Both public
 * calls go through take and differ only in whether they wait.
 */
#include "zarn/platform/exclusive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "regular_open.h"

namespace zarn::platform {

Result<ExclusiveLock> ExclusiveLock::take(const std::filesystem::path& path, bool wait) {
    struct stat status {};
    Result<int> opened = openRegular(path, O_RDWR | O_CREAT, /*followLinks=*/false, status);
    if (!opened) return opened.error();
    // The object owns the descriptor before the lock is tried, so the error returns below close it
    // too.
    ExclusiveLock lock(*opened);
    // flock, not fcntl: fcntl locks are per process and vanish when any
    // descriptor of the file closes.
    int taken;
    do {
        taken = ::flock(lock.descriptor_, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        if (errno == EWOULDBLOCK) return Error::refused(Refusal::Busy);
        return Error::fromErrno(errno);
    }
    return lock;
}

Result<ExclusiveLock> ExclusiveLock::tryAcquire(const std::filesystem::path& path) { return take(path, false); }
Result<ExclusiveLock> ExclusiveLock::acquire(const std::filesystem::path& path) { return take(path, true); }

ExclusiveLock::~ExclusiveLock() {
    // A moved-from object holds -1 and must not release the lock it gave away.
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace zarn::platform
