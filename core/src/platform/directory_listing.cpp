/*
 * Opens a directory, reads its entries one by one and gives each a kind, asking for the file's
 * mode only when the entry type is unknown. A failure part way through empties the list, so
 * callers never receive a partial one.
 */
#include "platform/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarn::core {
namespace {

DirectoryListingEntry::Kind kindOfMode(mode_t mode) noexcept {
    if (S_ISLNK(mode)) return DirectoryListingEntry::Link;
    if (S_ISDIR(mode)) return DirectoryListingEntry::Directory;
    if (S_ISREG(mode)) return DirectoryListingEntry::RegularFile;
    return DirectoryListingEntry::Other;
}

}  // namespace

DirectoryListingResult listDirectoryEntries(const std::string& path, std::vector<DirectoryListingEntry>& entries) {
    entries.clear();
    // A final symbolic link makes this open fail, which is reported as OpenFailed rather than
    // Missing.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        int code = errno;
        if (code == ENOENT) return {DirectoryListingResult::Missing, {}};
        return {DirectoryListingResult::OpenFailed, std::error_code(code, std::generic_category())};
    }
    // On success the stream owns the descriptor and closedir closes it; only the failure path
    // below closes it directly.
    DIR* directory = ::fdopendir(descriptor);
    if (directory == nullptr) {
        // Saved first, because close may change errno.
        int code = errno;
        ::close(descriptor);
        return {DirectoryListingResult::OpenFailed, std::error_code(code, std::generic_category())};
    }
    DirectoryListingResult result;
    for (;;) {
        // readdir returns null both at the end and on error, and only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        dirent* entry = ::readdir(directory);
        if (entry == nullptr) {
            if (errno != 0) {
                result = {DirectoryListingResult::ReadFailed, std::error_code(errno, std::generic_category())};
                entries.clear();
            }
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        DirectoryListingEntry::Kind kind;
        switch (entry->d_type) {
            case DT_DIR: kind = DirectoryListingEntry::Directory; break;
            case DT_REG: kind = DirectoryListingEntry::RegularFile; break;
            case DT_LNK: kind = DirectoryListingEntry::Link; break;
            case DT_UNKNOWN: {
                // Some file systems leave the kind to a separate look.
                struct stat status {};
                // Looked up relative to the open directory, so renaming that directory meanwhile
                // does no harm. An entry that vanishes before this call fails the whole listing.
                if (::fstatat(descriptor, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                    result = {DirectoryListingResult::ReadFailed, std::error_code(errno, std::generic_category())};
                    entries.clear();
                    ::closedir(directory);
                    return result;
                }
                kind = kindOfMode(status.st_mode);
                break;
            }
            default: kind = DirectoryListingEntry::Other; break;
        }
        // The name is copied into a string, as the next readdir may reuse its buffer.
        entries.push_back(DirectoryListingEntry{name, kind});
    }
    ::closedir(directory);
    return result;
}

}  // namespace zarn::core
