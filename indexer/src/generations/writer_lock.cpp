#include "generations/writer_lock.h"

#include "store/index_format.h"

namespace zarn::indexer {

IndexResult<WriterLock> lock_writer(const std::filesystem::path& root) {
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error) return IndexError{error.message()};
    IndexResult<platform::ExclusiveLock> lock =
        platform::ExclusiveLock::acquire(root / kWriterLockFile, "index writer is busy");
    if (!lock) return std::move(lock).takeError();
    return WriterLock(root, std::move(*lock));
}

}  // namespace zarn::indexer
