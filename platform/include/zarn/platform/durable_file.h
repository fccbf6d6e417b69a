// Writing files that survive a power cut: the bytes go to a temporary file
// beside the target, reach the disk, and are renamed over the target in one
// step, and the folder is flushed so the rename itself is kept. A reader
// sees the old file or the new one, never half. Whatever already holds a
// temporary name and is not a regular file (a planted link, a FIFO, a
// folder) is refused and left as it is. Stateless; any thread may call
// these, but two writers of one temporary name must not run at once.
#pragma once

#include <filesystem>
#include <string_view>

#include "zarn/platform/error.h"

namespace zarn::platform {

// Flushes a file's data, or a folder's entries, to the disk. A final
// symbolic link is refused.
Status syncPath(const std::filesystem::path& path);

// Writes `bytes` whole into `temporary` (created 0644 or truncated) and
// flushes it. Refused (Link, NotRegularFile) when `temporary` is anything
// but a regular file or nothing; a temporary it opened and could not fill
// is removed.
Status writeSynced(const std::filesystem::path& temporary, std::string_view bytes);

// Renames `from` over `to` in one step, then flushes the folder of `to`.
Status renameSynced(const std::filesystem::path& from, const std::filesystem::path& to);

// Replaces `target` through `target` + ".tmp" with writeSynced and
// renameSynced. On failure the target is as it was and no temporary of
// ours is left.
Status replaceFile(const std::filesystem::path& target, std::string_view bytes);

}  // namespace zarn::platform
