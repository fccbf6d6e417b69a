// The commands that inspect or tidy an index rather than feed the
// operator application: one search, the built-in benchmark queries over a
// throw-away index, and the removal of superseded generations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "program_error.h"

namespace zarn::indexer::tool {

inline constexpr size_t kListedResults = 25;

ProgramStatus run_search(const std::filesystem::path& index, const std::string& query, uint32_t distance);
ProgramStatus run_bench(const std::string& mediaRoot);
ProgramStatus run_prune_cache(const std::filesystem::path& indexRoot);

}  // namespace zarn::indexer::tool
