// Reads regular files only. Opening never blocks and never reads through a
// FIFO, socket or device (a FIFO would stall the reader forever), and other
// processes keep full access to the file while it is open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zarn::core {

// Which file, and which version of it: equal stamps taken at two times mean
// the file was not replaced or written in between, unless the writes fell
// within one tick of the file system's clock (see isSettled).
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of `path` itself (a final symbolic link is not followed).
struct PathStatus {
    enum Kind : uint8_t { Missing, RegularFile, Other, Unexaminable };
    Kind kind = Unexaminable;
    FileStamp stamp;  // set for a regular file
};
PathStatus pathStatusNoFollow(const std::string& path) noexcept;

// Whether the file was last changed long enough before `readAtNs` that a
// later write must change its stamp.
bool isSettled(const FileStamp& stamp, int64_t readAtNs) noexcept;
int64_t wallClockNs() noexcept;

class RegularFileReader {
public:
    RegularFileReader() = default;
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    // False when the path cannot be opened or is not a regular file once
    // opened. `followLinks` false refuses a final symbolic link.
    bool open(const std::filesystem::path& path, bool followLinks = true) noexcept;
    uint64_t size() const noexcept { return stamp_.size; }
    const FileStamp& stamp() const noexcept { return stamp_; }
    // Bytes read (0 at the end), or -1 on a read error.
    int64_t read(void* buffer, uint64_t count) noexcept;
    // Reads until `count` bytes or the end; -1 on a read error.
    int64_t readFully(void* buffer, uint64_t count) noexcept;

private:
    int descriptor_ = -1;
    FileStamp stamp_;
};

}  // namespace zarn::core
