// Writing files that survive a power cut: a file is written under a
// temporary name in its folder, flushed to the disk, renamed over its final
// name in one step, and the folder flushed so the rename itself is kept.
#pragma once

#include <filesystem>
#include <string_view>

#include "store/index_result.h"

namespace zarn::indexer::platform {

// Flushes a file's data, or a folder's entries, to the disk.
IndexStatus syncPath(const std::filesystem::path& path);

// Writes `content` whole into `temporary` (created or truncated) and flushes it.
IndexStatus writeSynced(const std::filesystem::path& temporary, std::string_view content);

// Renames `from` over `to` in one step, then flushes the folder of `to`.
IndexStatus renameSynced(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `target` so that a reader sees either its old or its new content,
// never a part: through `target` + ".tmp", flushed and renamed.
IndexStatus replaceFile(const std::filesystem::path& target, std::string_view content);

}  // namespace zarn::indexer::platform
