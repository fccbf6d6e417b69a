#include "zarn/platform/file_stamp.h"

#include "status_stamp.h"

namespace zarn::platform {
namespace {

// File system clocks tick coarsely; a change this close to a read may be
// followed by another within the same tick.
constexpr int64_t kSettleNs = 2'000'000'000;

}  // namespace

FileStamp stampOfStatus(const struct stat& status) noexcept {
    FileStamp stamp;
    stamp.device = static_cast<uint64_t>(status.st_dev);
    stamp.inode = static_cast<uint64_t>(status.st_ino);
    stamp.size = static_cast<uint64_t>(status.st_size);
    stamp.modifiedNs = static_cast<int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
    return stamp;
}

bool isSettled(const FileStamp& stamp, int64_t readAtNs) noexcept {
    return stamp.changedNs < readAtNs - kSettleNs && stamp.modifiedNs < readAtNs - kSettleNs;
}

}  // namespace zarn::platform
