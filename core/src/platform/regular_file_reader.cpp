#include "platform/regular_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zarn::core {

RegularFileReader::~RegularFileReader() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool RegularFileReader::open(const std::filesystem::path& path, bool followLinks) noexcept {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    // O_NONBLOCK keeps the open itself from waiting on a FIFO with no writer.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
    int descriptor = ::open(path.c_str(), flags);
    if (descriptor < 0) return false;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    size_ = static_cast<uint64_t>(status.st_size);
    return true;
}

int64_t RegularFileReader::read(void* buffer, uint64_t count) noexcept {
    if (descriptor_ < 0) return -1;
    for (;;) {
        ssize_t got = ::read(descriptor_, buffer, count);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

int64_t RegularFileReader::readFully(void* buffer, uint64_t count) noexcept {
    auto* out = static_cast<char*>(buffer);
    uint64_t total = 0;
    while (total < count) {
        int64_t got = read(out + total, count - total);
        if (got < 0) return -1;
        if (got == 0) break;
        total += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(total);
}

}  // namespace zarn::core
