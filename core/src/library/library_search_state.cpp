/*
 * Drops what the search and page calls keep when the song list changes, and fills the result rows
 * with the library's first songs.
 */
#include "library/library_search_state.h"

#include <algorithm>

namespace zarn::core {

void LibrarySearchState::libraryChanged(uint64_t songCount) noexcept {
    searchResults.clear();
    pageRows.clear();
    narrowing.valid = false;
    narrowing.positions.clear();
    narrowing.text.clear();
    narrowing.songCount = songCount;
    // The old text, provider and other keys stay in place; `valid` alone marks them as outdated.
    filtered.valid = false;
    filtered.positions.clear();
    searchText = SongSearchText{};
    searchTextBuilt = false;
    lastSearchUsedCommonCache = false;
}

void LibrarySearchState::setDefaultResults(uint64_t songCount) {
    searchResults.clear();
    const uint64_t rows = std::min(songCount, kDefaultResultRows);
    searchResults.reserve(rows);
    for (uint64_t i = 0; i < rows; ++i) searchResults.push_back(i);
}

}  // namespace zarn::core
