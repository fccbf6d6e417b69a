/*
 * Writes a file so that its data reach the disk before its final name does. replaceFile fills and
 * flushes a .tmp file beside the target, then renameSynced moves it into place and syncPath
 * flushes the folder. The flush must stay ahead of the rename, or a crash could leave the final
 * name on incomplete data.
 */
#include "platform/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "store/bounded_file.h"

namespace zarn::indexer::platform {

IndexStatus syncPath(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) return system_error(errno);
    const int synced = ::fsync(descriptor);
    // close can change errno, so the value left by fsync is kept first.
    const int code = errno;
    ::close(descriptor);
    if (synced != 0) return system_error(code);
    return succeeded();
}

IndexStatus writeSynced(const std::filesystem::path& temporary, std::string_view content) {
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0) return system_error(errno);
    size_t written = 0;
    while (written < content.size()) {
        const ssize_t put = ::write(descriptor, content.data() + written, content.size() - written);
        if (put < 0) {
            // A signal that arrives before a byte was written is not a failure; the same range is
            // tried again.
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(descriptor);
            return system_error(code);
        }
        written += size_t(put);
    }
    if (::fsync(descriptor) != 0) {
        const int code = errno;
        ::close(descriptor);
        return system_error(code);
    }
    if (::close(descriptor) != 0) return system_error(errno);
    return succeeded();
}

IndexStatus renameSynced(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return system_error(errno);
    // A bare name such as a.idx has no parent path, so the current folder is flushed.
    const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
    return syncPath(folder);
}

IndexStatus replaceFile(const std::filesystem::path& target, std::string_view content) {
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    IndexStatus written = writeSynced(temporary, content);
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    // An error from the folder flush comes after the rename, so the target then already has the
    // new content.
    IndexStatus renamed = renameSynced(temporary, target);
    if (!renamed) ::unlink(temporary.c_str());
    return renamed;
}

}  // namespace zarn::indexer::platform
