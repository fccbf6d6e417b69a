/*
 * Writes, syncs and closes the temporary file, renames it over the target, then syncs the folder;
 * that order keeps a crash from exposing partial contents.
 */
#include "platform/atomic_file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zarn::core {
namespace {

bool writeAll(int descriptor, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        // A write may take only part of the bytes, so the loop drops what was taken and goes on
        // with the rest.
        ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Makes the rename itself durable. Failure is ignored, since the new file is already in place. A
// bare file name has no parent, hence ".".
void syncFolderOf(const std::filesystem::path& target) noexcept {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

}  // namespace

bool replaceFileAtomically(const std::filesystem::path& target, const std::filesystem::path& temporary,
                           std::string_view bytes) noexcept {
    // O_NONBLOCK makes opening a FIFO without a reader fail at once instead of waiting.
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (descriptor < 0) return false;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        // Something else already holds the temporary name: leave it be.
        ::close(descriptor);
        return false;
    }
    bool written = writeAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    bool closed = ::close(descriptor) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolderOf(target);
    return true;
}

}  // namespace zarn::core
