#include "zarn/platform/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "regular_open.h"

namespace zarn::platform {
namespace {

Status writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return Error::fromErrno(errno);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return succeeded();
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace

Status syncPath(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
        if (errno == ELOOP) return Error::refused(Refusal::Link);
        return Error::fromErrno(errno);
    }
    const int synced = ::fsync(descriptor);
    const int code = errno;
    ::close(descriptor);
    if (synced != 0) return Error::fromErrno(code);
    return succeeded();
}

Status writeSynced(const std::filesystem::path& temporary, std::string_view bytes) {
    struct stat status {};
    Result<int> opened = openRegular(temporary, O_WRONLY | O_CREAT | O_TRUNC, /*followLinks=*/false, status);
    if (!opened) return opened.error();
    const int descriptor = *opened;
    Status written = writeAll(descriptor, bytes);
    if (written && ::fsync(descriptor) != 0) written = Error::fromErrno(errno);
    if (::close(descriptor) != 0 && written) written = Error::fromErrno(errno);
    if (!written) ::unlink(temporary.c_str());
    return written;
}

Status renameSynced(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return Error::fromErrno(errno);
    return syncPath(folderOf(to));
}

Status replaceFile(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    Status written = writeSynced(temporary, bytes);
    if (!written) return written;
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return Error::fromErrno(code);
    }
    // The temporary is gone once renamed: from here on nothing is ours to remove.
    return syncPath(folderOf(target));
}

}  // namespace zarn::platform
