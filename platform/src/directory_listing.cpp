/*
 * Lists one folder as names and kinds, leaving out "." and "..". The folder is opened without
 * following a final link, its descriptor is handed to a directory stream, and an entry's kind
 * comes from that stream or, where it is unknown, from a look relative to the same descriptor. On
 * success the stream passes to the caller's OpenDirectory, which closes it later. On failure the
 * entries are emptied, so a partial list is never returned.
 */
#include "zarn/platform/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarn::platform {
namespace {

DirectoryEntry::Kind kindOfMode(mode_t mode) noexcept {
    if (S_ISLNK(mode)) return DirectoryEntry::Link;
    if (S_ISDIR(mode)) return DirectoryEntry::Directory;
    if (S_ISREG(mode)) return DirectoryEntry::RegularFile;
    return DirectoryEntry::Other;
}

DirectoryListingResult failed(DirectoryListingResult::Status status, int code) {
    return {status, Error::fromErrno(code)};
}

}  // namespace

DirectoryListingResult listDirectory(const std::filesystem::path& path, std::vector<DirectoryEntry>& entries) {
    OpenDirectory closedAfter;
    // The local takes over the stream and closes it on return, for callers that want only the
    // entries.
    return listDirectory(path, entries, closedAfter);
}

OpenDirectory& OpenDirectory::operator=(OpenDirectory&& other) noexcept {
    // A self-move would otherwise close the stream and leave the object empty.
    if (this != &other) {
        if (stream_ != nullptr) ::closedir(static_cast<DIR*>(stream_));
        stream_ = other.stream_;
        other.stream_ = nullptr;
    }
    return *this;
}

OpenDirectory::~OpenDirectory() {
    if (stream_ != nullptr) ::closedir(static_cast<DIR*>(stream_));
}

int OpenDirectory::descriptor() const noexcept {
    // The stream still owns this descriptor, so the caller must not close it.
    return stream_ != nullptr ? ::dirfd(static_cast<DIR*>(stream_)) : -1;
}

DirectoryListingResult listDirectory(const std::filesystem::path& path, std::vector<DirectoryEntry>& entries,
                                     OpenDirectory& kept) {
    entries.clear();
    // Closes whatever an earlier listing left here, so `kept` holds nothing if this one fails.
    kept = OpenDirectory();
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) return {DirectoryListingResult::Missing, std::nullopt};
        return failed(DirectoryListingResult::OpenFailed, errno);
    }
    // On success the stream owns the descriptor and closedir closes both; only after a failure
    // must it be closed by hand.
    DIR* directory = ::fdopendir(descriptor);
    if (directory == nullptr) {
        const int code = errno;
        ::close(descriptor);
        return failed(DirectoryListingResult::OpenFailed, code);
    }
    DirectoryListingResult result;
    for (;;) {
        // readdir returns null both at the end and on an error. Only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        dirent* entry = ::readdir(directory);
        if (entry == nullptr) {
            if (errno != 0) result = failed(DirectoryListingResult::ReadFailed, errno);
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        DirectoryEntry::Kind kind = DirectoryEntry::Other;
        switch (entry->d_type) {
            case DT_DIR: kind = DirectoryEntry::Directory; break;
            case DT_REG: kind = DirectoryEntry::RegularFile; break;
            case DT_LNK: kind = DirectoryEntry::Link; break;
            case DT_UNKNOWN: {
                // Some file systems leave the kind to a separate look.
                struct stat status {};
                if (::fstatat(descriptor, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                    result = failed(DirectoryListingResult::ReadFailed, errno);
                    break;
                }
                kind = kindOfMode(status.st_mode);
                break;
            }
            default: kind = DirectoryEntry::Other; break;
        }
        // The break after a failed look leaves only the switch; this one leaves the loop.
        if (result.status != DirectoryListingResult::Listed) break;
        entries.push_back(DirectoryEntry{name, kind});
    }
    if (result.status != DirectoryListingResult::Listed) {
        ::closedir(directory);
        entries.clear();
        return result;
    }
    kept.stream_ = directory;
    return result;
}

}  // namespace zarn::platform
