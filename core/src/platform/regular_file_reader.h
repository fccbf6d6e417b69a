// Reads regular files only. Opening never blocks and never reads through a
// FIFO, socket or device (a FIFO would stall the reader forever), and other
// processes keep full access to the file while it is open.
#pragma once

#include <cstdint>
#include <filesystem>

namespace zarn::core {

class RegularFileReader {
public:
    RegularFileReader() = default;
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    // False when the path cannot be opened or is not a regular file once
    // opened. `followLinks` false refuses a final symbolic link.
    bool open(const std::filesystem::path& path, bool followLinks = true) noexcept;
    uint64_t size() const noexcept { return size_; }
    // Bytes read (0 at the end), or -1 on a read error.
    int64_t read(void* buffer, uint64_t count) noexcept;
    // Reads until `count` bytes or the end; -1 on a read error.
    int64_t readFully(void* buffer, uint64_t count) noexcept;

private:
    int descriptor_ = -1;
    uint64_t size_ = 0;
};

}  // namespace zarn::core
