// Which file, and which version of it: equal stamps taken at two times mean
// the file was not replaced or written in between, unless the writes fell
// within one tick of the file system's clock (see isSettled).
#pragma once

#include <cstdint>

namespace zarn::platform {

struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// Whether the file was last changed long enough before `readAtNs` (wall
// clock) that a later write must change its stamp.
bool isSettled(const FileStamp& stamp, int64_t readAtNs) noexcept;

}  // namespace zarn::platform
