/*
 * Holds the descriptor of a checked regular file and reads from it. The ways to open differ in how
 * the file is named and looked at beforehand. read, readFully and seek share the descriptor's
 * position, while readAt brings its own offset. Reads interrupted by a signal are repeated.
 */
#include "zarn/platform/regular_file.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "regular_open.h"
#include "status_stamp.h"

namespace zarn::platform {

Result<RegularFile> RegularFile::open(const std::filesystem::path& path, bool followLinks) {
    struct stat status {};
    Result<int> descriptor = openRegular(path, O_RDONLY, followLinks, status);
    if (!descriptor) return descriptor.error();
    // The status was taken from the open descriptor, so the stamp fits the file held here even if
    // the path now names another.
    return RegularFile(*descriptor, stampOfStatus(status));
}

Result<RegularFile> RegularFile::openListed(const std::filesystem::path& path) {
    struct stat status {};
    Result<int> descriptor = openListedRegular(path, status);
    if (!descriptor) return descriptor.error();
    return RegularFile(*descriptor, stampOfStatus(status));
}

Result<RegularFile> RegularFile::openListedAt(const OpenDirectory& folder, const char* name) {
    struct stat status {};
    // The name is resolved against the open folder, so renaming that folder after the listing does
    // not matter. An empty OpenDirectory gives -1, with which a relative name fails.
    Result<int> descriptor = openListedRegularAt(folder.descriptor(), name, status);
    if (!descriptor) return descriptor.error();
    return RegularFile(*descriptor, stampOfStatus(status));
}

RegularFile::~RegularFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

Result<uint64_t> RegularFile::read(void* buffer, uint64_t count) {
    for (;;) {
        const ssize_t got = ::read(descriptor_, buffer, count);
        if (got >= 0) return static_cast<uint64_t>(got);
        if (errno != EINTR) return Error::fromErrno(errno);
    }
}

Result<uint64_t> RegularFile::readFully(void* buffer, uint64_t count) {
    auto* out = static_cast<char*>(buffer);
    uint64_t total = 0;
    while (total < count) {
        Result<uint64_t> got = read(out + total, count - total);
        // An error hides the bytes read so far, yet the position has moved past them; a retry from
        // the start needs a seek first.
        if (!got) return got;
        // The file ended early: asking for 11 bytes of a 10-byte file returns 10, not an error.
        if (*got == 0) break;
        total += *got;
    }
    return total;
}

Result<uint64_t> RegularFile::readAt(void* buffer, uint64_t count, uint64_t offset, bool onlyCached) const {
    // off_t is signed, so a larger offset would turn negative, and preadv2 takes -1 to mean the
    // current position.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return Error::fromErrno(EINVAL);
    iovec target{buffer, static_cast<size_t>(count)};
    for (;;) {
        const ssize_t got = ::preadv2(descriptor_, &target, 1, static_cast<off_t>(offset), onlyCached ? RWF_NOWAIT : 0);
        if (got >= 0) return static_cast<uint64_t>(got);
        if (errno != EINTR) return Error::fromErrno(errno);
    }
}

Status RegularFile::seek(uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return Error::fromErrno(EINVAL);
    // Seeking past the end succeeds; the next read then returns 0 unless the file has grown.
    if (::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0) return Error::fromErrno(errno);
    return succeeded();
}

}  // namespace zarn::platform
