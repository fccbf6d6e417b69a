// The one writer of an index root: holds the exclusive lock on
// root/writer.lock for as long as the object lives. Readers take no lock.
#pragma once

#include <filesystem>

#include "store/index_result.h"
#include "zarn/platform/exclusive_lock.h"

namespace zarn::indexer {

class WriterLock {
public:
    const std::filesystem::path& root() const noexcept { return root_; }

private:
    friend IndexResult<WriterLock> lock_writer(const std::filesystem::path& root);
    WriterLock(std::filesystem::path root, platform::ExclusiveLock lockFile)
        : root_(std::move(root)), lockFile_(std::move(lockFile)) {}

    std::filesystem::path root_;
    platform::ExclusiveLock lockFile_;
};

// Creates the root when missing and takes its lock without waiting;
// "index writer is busy" while another WriterLock of the root lives, in this
// process or any other.
IndexResult<WriterLock> lock_writer(const std::filesystem::path& root);

}  // namespace zarn::indexer
