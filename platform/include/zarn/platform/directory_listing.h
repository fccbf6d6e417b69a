// One folder's entries with their kinds, as the listing itself reports
// them (a second look at an entry happens only when the file system does
// not say). A symbolic link is a link whatever it points to; FIFOs,
// sockets and devices are "other", never regular files. Stateless; any
// thread may call it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zarn/platform/error.h"

namespace zarn::platform {

struct DirectoryEntry {
    enum Kind : uint8_t { Directory, RegularFile, Link, Other };
    std::string name;
    Kind kind = Other;
};

struct DirectoryListingResult {
    // Missing: nothing at the path. OpenFailed: it could not be opened as a
    // folder (a final link included). ReadFailed: reading it failed midway.
    enum Status : uint8_t { Listed, Missing, OpenFailed, ReadFailed };
    Status status = Listed;
    std::optional<Error> error;  // set for OpenFailed and ReadFailed
};

// Lists `path` without "." and "..", in the order the file system gives;
// `entries` is empty unless the status is Listed.
DirectoryListingResult listDirectory(const std::filesystem::path& path, std::vector<DirectoryEntry>& entries);

// A folder kept open after its listing, so its files are opened by name
// without a walk of the whole path each time. Closed when destroyed.
class OpenDirectory {
public:
    OpenDirectory() = default;
    OpenDirectory(OpenDirectory&& other) noexcept : stream_(other.stream_) { other.stream_ = nullptr; }
    OpenDirectory& operator=(OpenDirectory&& other) noexcept;
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;
    ~OpenDirectory();

    bool isOpen() const noexcept { return stream_ != nullptr; }
    int descriptor() const noexcept;  // -1 when closed

private:
    friend DirectoryListingResult listDirectory(const std::filesystem::path&, std::vector<DirectoryEntry>&,
                                                OpenDirectory&);
    void* stream_ = nullptr;  // the DIR stream
};

// As above, leaving the folder open in `kept` when it was listed.
DirectoryListingResult listDirectory(const std::filesystem::path& path, std::vector<DirectoryEntry>& entries,
                                     OpenDirectory& kept);

}  // namespace zarn::platform
