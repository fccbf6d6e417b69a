// The walk of one media root: breadth first, links never followed, within
// fixed limits on depth, folders, entries and songs. It finds the songs
// (by extension, by content, or as a checked karaoke ZIP or UltraStar
// text), pairs them with the CDG file of the same folder and folded stem,
// and reads their artist, title and provider code. Paths come back
// relative to the root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program_error.h"
#include "store/admission_budget.h"
#include "store/index_format.h"

namespace zarn::indexer::tool {

inline constexpr uint32_t kMaxFolderDepth = 64;
inline constexpr uint64_t kMaxFoldersTaken = 100000;
inline constexpr uint64_t kMaxEntries = 1000000;
inline constexpr uint64_t kMaxFoldersWaiting = 100000;
inline constexpr uint64_t kMaxSongs = 500000;

// `root` is canonical and UTF-8; `index` and `count` number the roots of
// the build, `before` counts the tracks of earlier roots.
ProgramResult<std::vector<IndexTrack>> scan_media_roots(const std::string& root, size_t index, size_t count,
                                                        uint64_t before, AdmissionBudget& budget);

// The folder and the folded stem of a path; two paths pair when equal.
ProgramResult<std::string> companion_key(std::string_view path);
// `path` with the root and its separator removed; a backslash stays a
// name byte.
ProgramResult<std::string> relative_media_path(std::string_view root, std::string_view path);

}  // namespace zarn::indexer::tool
