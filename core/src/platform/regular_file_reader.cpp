/*
 * Opens a file, confirms from the descriptor that it is regular, and keeps the stamp taken at that
 * moment beside it for later comparison. Reads go through the same descriptor, so they stay with
 * that file even if its path is replaced. Separate helpers stamp a path without opening it and
 * judge whether a stamp is old enough to rely on.
 */
#include "platform/regular_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace zarn::core {
namespace {

// File system clocks tick coarsely; a change this close to a read may be
// followed by another within the same tick.
constexpr int64_t kSettleNs = 2'000'000'000;

FileStamp stampOf(const struct stat& status) noexcept {
    FileStamp stamp;
    stamp.device = static_cast<uint64_t>(status.st_dev);
    stamp.inode = static_cast<uint64_t>(status.st_ino);
    stamp.size = static_cast<uint64_t>(status.st_size);
    stamp.modifiedNs = static_cast<int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
    return stamp;
}

}  // namespace

PathStatus pathStatusNoFollow(const std::string& path) noexcept {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return {errno == ENOENT ? PathStatus::Missing : PathStatus::Unexaminable, {}};
    if (!S_ISREG(status.st_mode)) return {PathStatus::Other, {}};
    return {PathStatus::RegularFile, stampOf(status)};
}

// Both times must be more than two seconds before the read: for a read at 10 s, a change at 7.9 s
// is settled and one at exactly 8 s is not. Times in the future are never settled.
bool isSettled(const FileStamp& stamp, int64_t readAtNs) noexcept {
    return stamp.changedNs < readAtNs - kSettleNs && stamp.modifiedNs < readAtNs - kSettleNs;
}

// Uses the real-time clock because file times count from the same epoch; a monotonic clock could
// not be compared with them.
int64_t wallClockNs() noexcept {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

RegularFileReader::~RegularFileReader() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool RegularFileReader::open(const std::filesystem::path& path, bool followLinks) noexcept {
    // A reader can be reused. The old file is let go first, so after a failed open the reader is
    // closed and its size is 0.
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    stamp_ = {};
    // O_NONBLOCK keeps the open itself from waiting on a FIFO with no writer.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
    int descriptor = ::open(path.c_str(), flags);
    if (descriptor < 0) return false;
    struct stat status {};
    // Examining the descriptor rather than the path means the file checked is the very one that
    // will be read.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    stamp_ = stampOf(status);
    return true;
}

int64_t RegularFileReader::read(void* buffer, uint64_t count) noexcept {
    if (descriptor_ < 0) return -1;
    for (;;) {
        ssize_t got = ::read(descriptor_, buffer, count);
        if (got >= 0) return got;
        // A signal arriving before any data is not a read error, so the call is repeated.
        if (errno != EINTR) return -1;
    }
}

int64_t RegularFileReader::readFully(void* buffer, uint64_t count) noexcept {
    auto* out = static_cast<char*>(buffer);
    uint64_t total = 0;
    while (total < count) {
        int64_t got = read(out + total, count - total);
        if (got < 0) return -1;
        // The end of the file stops the loop early, so a result smaller than `count` means the
        // file was shorter, not that reading failed.
        if (got == 0) break;
        total += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(total);
}

}  // namespace zarn::core
