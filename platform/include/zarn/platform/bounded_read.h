// Reading a whole small file (a manifest, a sidecar, an index table) within
// a byte limit, so an oversized or hostile file costs at most the limit and
// a FIFO, socket or device is never opened. Stateless; any thread may call
// it (a budget hook is called on the calling thread).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "zarn/platform/error.h"

namespace zarn::platform {

// Asked for the bytes a read will hold (the size plus one, to see the end)
// before the buffer is taken; false refuses the read (OverBudget).
using ReadBudget = std::function<bool(uint64_t bytes)>;

struct BoundedReadOptions {
    bool followLinks = true;  // false: a final symbolic link is refused (Link)
    ReadBudget budget;        // empty: no budget
};

// The file's bytes, an empty file as an empty string. Refused as
// RegularFile::open refuses, when the file holds more than `limit` bytes
// (TooLarge), when the budget or memory refuses them (OverBudget), and
// when its size changes while it is read (Changed).
Result<std::string> readBoundedFile(const std::filesystem::path& path, uint64_t limit,
                                    const BoundedReadOptions& options = {});

}  // namespace zarn::platform
