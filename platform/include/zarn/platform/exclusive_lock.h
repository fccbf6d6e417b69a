// An exclusive flock(2) over a whole file. The lock belongs to the open
// file, not the process: a second lock of the same file is refused even
// within one process or thread, and the system drops the lock when the file
// is closed or its process ends, even by a crash. The lock file is created
// when missing and never truncated; a link, FIFO or folder at its path is
// refused. Any thread may take a lock; the object may move between threads.
#pragma once

#include <filesystem>

#include "zarn/platform/error.h"

namespace zarn::platform {

class ExclusiveLock {
public:
    // Takes the lock without waiting: refused (Busy) while another open
    // file holds it.
    static Result<ExclusiveLock> tryAcquire(const std::filesystem::path& path);
    // Waits until the lock is free.
    static Result<ExclusiveLock> acquire(const std::filesystem::path& path);

    ExclusiveLock(ExclusiveLock&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
    ExclusiveLock& operator=(ExclusiveLock&&) = delete;
    ExclusiveLock(const ExclusiveLock&) = delete;
    // Closing the file releases the lock.
    ~ExclusiveLock();

private:
    explicit ExclusiveLock(int descriptor) noexcept : descriptor_(descriptor) {}
    static Result<ExclusiveLock> take(const std::filesystem::path& path, bool wait);
    int descriptor_;
};

}  // namespace zarn::platform
