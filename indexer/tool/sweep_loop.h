// The sweeps of rebuild and watch: each one builds a staged generation of
// the index root and publishes it, reporting UPDATED or FAILED on standard
// output. A failed sweep leaves the previous generation current.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "program_error.h"

namespace zarn::indexer::tool {

// rebuild (`once`): one sweep, its failure returned. watch: sweeps every
// `intervalSeconds` for as long as the process lives.
ProgramStatus run_sweeps(const std::vector<std::string>& roots, const std::filesystem::path& indexRoot,
                         uint64_t intervalSeconds, bool once);

}  // namespace zarn::indexer::tool
