// What the song search and the library pages keep in the context between
// calls: the result rows (as song positions), the two page caches and the
// prebuilt search text. Guarded by the context's mutex.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library_search/song_search_text.h"

namespace zarn::core {

// The most matching positions a page cache keeps.
inline constexpr uint64_t kPageCacheLimit = 500000;
inline constexpr uint64_t kDefaultResultRows = 100;

// The last plain page query, refined while the user types on.
struct NarrowingPageCache {
    std::string text;
    uint64_t songCount = 0;
    std::vector<uint64_t> positions;
    bool valid = false;
};

// The last filtered page query and every key it depends on.
struct FilteredPageCache {
    std::string text;
    std::string provider;
    std::vector<int32_t> recentIds;  // sorted ascending
    int32_t field = 0;
    int32_t word = 0;
    bool recent = false;
    bool venue = false;
    std::vector<uint64_t> positions;
    bool valid = false;
};

struct LibrarySearchState {
    std::vector<uint64_t> searchResults;
    std::vector<uint64_t> pageRows;
    NarrowingPageCache narrowing;
    FilteredPageCache filtered;
    SongSearchText searchText;
    bool searchTextBuilt = false;
    bool lastSearchUsedCommonCache = false;

    // Drops everything that holds positions of the old song list.
    void libraryChanged(uint64_t songCount) noexcept;
    // Positions 0 to min(songCount, 100) - 1.
    void setDefaultResults(uint64_t songCount);
};

}  // namespace zarn::core
