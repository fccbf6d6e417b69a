// Prefix and fuzzy search of a loaded index, tolerant of word order and
// bounded in every stage (query length, automaton size, automaton steps,
// postings matched, posting entries visited), so a hostile query ends with
// an error instead of running long. Searches only read the index: any
// number may run on one index at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/index_result.h"
#include "store/loaded_index.h"

namespace zarn::indexer {

enum class SearchMode { Prefix, Fuzzy };

inline constexpr uint64_t kQueryLimit = 1024;
inline constexpr uint64_t kSearchSteps = 8000000;
inline constexpr uint64_t kMaxMatchedPostings = 500000;
inline constexpr uint64_t kMaxVisitedEntries = 2000000;
inline constexpr size_t kMaxAutomatonStates = 10000;

// The number of distinct postings the query matches.
IndexResult<uint64_t> search_keys(const LoadedIndex& index, std::string_view query, uint32_t distance,
                                  SearchMode mode);
// The ordinals of the tracks a fuzzy search finds, each once.
IndexResult<std::vector<uint32_t>> search_tracks(const LoadedIndex& index, std::string_view query,
                                                 uint32_t distance);
// The texts a normalised query is searched as, sorted: itself, its
// distinct words sorted, and every pair of them when it has 2 to 8.
std::vector<std::string> query_variants(std::string_view normalized);
// The posting numbers matched by a normalised query, ascending.
IndexResult<std::vector<uint64_t>> search(const LoadedIndex& index, std::string_view normalized,
                                          uint32_t distance, SearchMode mode);
// The tracks of the postings, in order first met, each once.
IndexResult<std::vector<uint32_t>> resolve_matches(const LoadedIndex& index, const std::vector<uint64_t>& numbers);

}  // namespace zarn::indexer
