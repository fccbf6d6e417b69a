// Reading regular files only. Opening never blocks and never opens a FIFO,
// socket or device (a FIFO would stall the reader forever), and other
// processes keep full access to the file while it is open. One RegularFile
// belongs to one thread at a time (but for readAt); distinct objects may be
// used at once.
#pragma once

#include <cstdint>
#include <filesystem>

#include "zarn/platform/directory_listing.h"
#include "zarn/platform/error.h"
#include "zarn/platform/file_stamp.h"

namespace zarn::platform {

class RegularFile {
public:
    // Opens `path` for reading. Refused (NotRegularFile) unless it is a
    // regular file before and after the open; with `followLinks` false a
    // final symbolic link is refused (Link). Other failures carry the errno.
    static Result<RegularFile> open(const std::filesystem::path& path, bool followLinks = true);
    // Opens a path that a directory listing has just given as a regular
    // file: the listing stands in for the look before the open, and the
    // open descriptor is checked as always. A final link is refused.
    static Result<RegularFile> openListed(const std::filesystem::path& path);
    // The same for the entry `name` of a folder kept open after its listing.
    static Result<RegularFile> openListedAt(const OpenDirectory& folder, const char* name);

    RegularFile(RegularFile&& other) noexcept : descriptor_(other.descriptor_), stamp_(other.stamp_) {
        other.descriptor_ = -1;
    }
    RegularFile& operator=(RegularFile&&) = delete;
    RegularFile(const RegularFile&) = delete;
    ~RegularFile();

    // The file as opened; later writes by others do not update it.
    const FileStamp& stamp() const noexcept { return stamp_; }
    uint64_t size() const noexcept { return stamp_.size; }

    // Bytes read, 0 at the end of the file.
    Result<uint64_t> read(void* buffer, uint64_t count);
    // Reads until `count` bytes or the end of the file.
    Result<uint64_t> readFully(void* buffer, uint64_t count);
    // Reads at `offset` without moving the read position; several threads
    // may read one file this way at once. With `onlyCached` it copies only
    // what the page cache already holds and fails with EAGAIN rather than
    // wait for the disk (or with EOPNOTSUPP where the kernel cannot tell).
    Result<uint64_t> readAt(void* buffer, uint64_t count, uint64_t offset, bool onlyCached = false) const;
    // Moves the read position to `offset` bytes from the start, so a tail
    // can be read without reading what lies before it.
    Status seek(uint64_t offset);

private:
    RegularFile(int descriptor, const FileStamp& stamp) noexcept : descriptor_(descriptor), stamp_(stamp) {}
    int descriptor_;
    FileStamp stamp_;
};

}  // namespace zarn::platform
