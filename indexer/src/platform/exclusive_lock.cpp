/*
 * Opens or creates the lock file and takes flock on it without waiting; the returned object owns
 * the descriptor, and closing it in the destructor releases the lock.
 */
#include "platform/exclusive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "store/bounded_file.h"

namespace zarn::indexer::platform {

IndexResult<ExclusiveLock> ExclusiveLock::acquire(const std::filesystem::path& path, const char* busyMessage) {
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0) return system_error(errno);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return IndexError{busyMessage};
    }
    return ExclusiveLock(descriptor);
}

ExclusiveLock::~ExclusiveLock() {
    // A moved-from lock holds -1 and must not close the descriptor its successor owns.
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace zarn::indexer::platform
