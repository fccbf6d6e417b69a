// One complete index directory from a set of media roots: every distinct
// root scanned, tracks merged by resolved path and numbered in path order,
// the search keys of every track, and the four index files. The files are
// written under temporary names and renamed into place only once all four
// are whole, so a failed build never damages the index that was there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_error.h"
#include "store/admission_budget.h"

namespace zarn::indexer::tool {

struct BuildSummary {
    uint64_t tracks = 0;
    uint64_t keys = 0;
    uint64_t indexBytes = 0;  // size of the key map file
    double scanMs = 0;
    double buildMs = 0;
    uint64_t budgetBytes = 0;  // what the build charged at its peak
};

inline constexpr uint64_t kMaxRoots = 64;
inline constexpr uint64_t kBuildUpFrontCharge = 134217728;
inline constexpr uint64_t kMaxTrackWeight = 268435456;
inline constexpr uint64_t kMaxPostingBytes = 536870912;

// Search keys with the ordinals that carry them, bounded in keys, postings
// and bytes, and charged to the build's budget.
class PostingBuilder {
public:
    explicit PostingBuilder(AdmissionBudget& budget) : budget_(budget) {}
    // Drops a key under 2 bytes; a track adds each key once.
    ProgramStatus add(const std::string& key, uint32_t ordinal);
    const std::map<std::string, std::vector<uint32_t>>& keys() const noexcept { return keys_; }

private:
    AdmissionBudget& budget_;
    std::map<std::string, std::vector<uint32_t>> keys_;
    uint64_t postings_ = 0;
    uint64_t estimatedBytes_ = 0;
};

ProgramResult<BuildSummary> run_build(const std::vector<std::string>& roots, const std::filesystem::path& out);

// The canonical roots, sorted and without duplicates.
ProgramResult<std::vector<std::filesystem::path>> canonical_roots(const std::vector<std::string>& roots);

}  // namespace zarn::indexer::tool
