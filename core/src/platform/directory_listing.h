// One directory's entries with their kinds, as the listing itself reports
// them (a second look at an entry happens only when the file system does
// not say). A symbolic link is a link whatever it points to; FIFOs,
// sockets and devices are "other", never regular files.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace zarn::core {

struct DirectoryListingEntry {
    enum Kind : uint8_t { Directory, RegularFile, Link, Other };
    std::string name;
    Kind kind = Other;
};

struct DirectoryListingResult {
    enum Status : uint8_t { Listed, Missing, OpenFailed, ReadFailed };
    Status status = Listed;
    std::error_code error;
};

// Lists `path` without "." and "..", in the order the file system gives.
// The directory itself is not opened through a final symbolic link.
DirectoryListingResult listDirectoryEntries(const std::string& path, std::vector<DirectoryListingEntry>& entries);

}  // namespace zarn::core
