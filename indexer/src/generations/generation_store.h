// The life of a generation: built under root/.staging, checked by loading
// it, moved into root/generations in one rename and only then named by
// current.txt, itself replaced by one rename. Everything is flushed to the
// disk before the rename that makes it visible, so neither a crash nor a
// power cut leaves current.txt naming a generation that is not whole.
// Every operation but prune_index_root expects the caller to hold the
// root's WriterLock.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "generations/writer_lock.h"
#include "store/index_result.h"

namespace zarn::indexer {

// A new, empty root/.staging/<name>, after clearing what unfinished builds
// left there.
IndexResult<std::filesystem::path> begin_staging(const WriterLock& lock, std::string_view name);
// Loads the staged generation, moves it to root/generations/<name> and
// points current.txt at it; on failure the previous pointer stays.
IndexStatus publish_generation(const WriterLock& lock, const std::filesystem::path& staged, std::string_view name);
// Writes "generations/<name>\n" to `temporary`, flushed, and renames it over
// root/current.txt.
IndexStatus write_current_pointer(const std::filesystem::path& temporary, std::string_view name,
                                  const std::filesystem::path& root);
// Removes every generation but the current one, and what staging left.
IndexStatus prune_cache(const WriterLock& lock);
// Removes the numbered folders of `dir` except `keep`; other entries stay.
IndexStatus prune_generations(const std::filesystem::path& dir, const std::optional<std::filesystem::path>& keep);
// Takes the writer lock, prunes, and lets the lock go.
IndexStatus prune_index_root(const std::filesystem::path& root);

}  // namespace zarn::indexer
