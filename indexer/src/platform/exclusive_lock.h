// An exclusive lock over a whole file, taken without waiting. The lock
// belongs to the open file, not the process: a second open of the same file
// is refused even within one process, and the system drops the lock when
// the file is closed or its process ends, even by a crash.
#pragma once

#include <filesystem>

#include "store/index_result.h"

namespace zarn::indexer::platform {

class ExclusiveLock {
public:
    // Opens (creating, never truncating) and locks `path`. A lock held
    // elsewhere is refused with `busyMessage`; other failures give the
    // system's text.
    static IndexResult<ExclusiveLock> acquire(const std::filesystem::path& path, const char* busyMessage);

    ExclusiveLock(ExclusiveLock&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
    ExclusiveLock& operator=(ExclusiveLock&&) = delete;
    ExclusiveLock(const ExclusiveLock&) = delete;
    ~ExclusiveLock();

private:
    explicit ExclusiveLock(int descriptor) noexcept : descriptor_(descriptor) {}
    int descriptor_;
};

}  // namespace zarn::indexer::platform
