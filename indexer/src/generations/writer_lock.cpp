/*
 * Makes the index root, then tries its lock file once and wraps root and lock in the WriterLock
 * that writers pass around.
 */
#include "generations/writer_lock.h"

#include "store/index_format.h"
#include "store/platform_error.h"

namespace zarn::indexer {

IndexResult<WriterLock> lock_writer(const std::filesystem::path& root) {
    std::error_code error;
    // The lock file lives inside the root, so the folder comes first.
    std::filesystem::create_directories(root, error);
    if (error) return IndexError{error.message()};
    platform::Result<platform::ExclusiveLock> lock = platform::ExclusiveLock::tryAcquire(root / kWriterLockFile);
    if (!lock) {
        if (lock.error().refusal() == platform::Refusal::Busy) return IndexError{"index writer is busy"};
        return index_error(lock.error());
    }
    return WriterLock(root, std::move(*lock));
}

}  // namespace zarn::indexer
