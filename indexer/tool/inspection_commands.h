// The commands that inspect or tidy an index rather than feed the
// operator application: one search, the built-in benchmark queries over a
// throw-away index, and the removal of superseded generations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "index_build.h"
#include "program_error.h"
#include "store/index_loader.h"

namespace zarn::indexer::tool {

inline constexpr size_t kListedResults = 25;

ProgramStatus run_search(const std::filesystem::path& index, const std::string& query, uint32_t distance);
ProgramStatus run_bench(const std::string& mediaRoot);

struct BenchQuery {
    const char* name;
    std::string_view query;
    uint32_t distance;
};

// The five built-in queries, in their order.
std::span<const BenchQuery> bench_queries();

// The bench object on standard output, each line written as soon as it is
// known; a failed query ends it there, the lines before it staying written.
ProgramStatus write_bench_report(const LoadedIndex& index, const BuildSummary& summary,
                                 std::span<const BenchQuery> queries);
ProgramStatus run_prune_cache(const std::filesystem::path& indexRoot);

}  // namespace zarn::indexer::tool
