// The song search and the library pages over the context's library: which
// songs match a query and filters, kept as positions in the context's
// search state. Both walk the library in its own order; neither ranks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/song.h"

struct zarn_core;

namespace zarn::core {

// Field values of the search and page entries.
enum : int32_t {
    kEntryFieldsAll = 0,  // also any value not listed
    kEntryFieldTitle = 1,
    kEntryFieldArtist = 2,
    kEntryFieldFileName = 3,
};

// The entries' field value as the matcher's field selector (whose numbers
// differ: there 0 is the file name and 3 all fields), and back.
int32_t songFieldSelector(int32_t entryField) noexcept;
int32_t entryFieldOf(int32_t selector) noexcept;
// Word value 1 is any-token mode, every other value all-token mode.
int32_t songWordMode(int32_t entryWord) noexcept;

// "" (no filter), "?" (songs without a code) or a normalised provider
// code. None for a text that is too long or names no code.
std::optional<std::string> readProviderFilter(const char* provider);

// Whether a prepared query may name a karaoke provider (its code or a part
// of its catalog name), so that a file-name word cache cannot answer it.
bool queryMayNameProvider(std::string_view preparedText);

struct SearchRequest {
    int32_t limit = 0;
    int32_t field = kEntryFieldFileName;
    int32_t word = 0;
    bool recent = false;
    std::string provider;
};

struct PageRequest {
    int32_t offset = 0;
    int32_t pageSize = 0;
    int32_t field = kEntryFieldsAll;
    int32_t word = 0;
    bool recent = false;
    bool venue = false;
    std::string provider;
};

// Both run under the context's mutex; a refused query stores the message
// in the last error and answers 0.
uint64_t runSongSearch(zarn_core& core, const char* query, const SearchRequest& request);
uint64_t queryLibraryPage(zarn_core& core, const char* query, const PageRequest& request);

// The `search` operation: copies of the songs whose file name matches
// every word, in library order, at most `limit` (0: no limit).
std::vector<Song> searchLibraryForOperation(const zarn_core& core, std::string query, uint64_t limit);

}  // namespace zarn::core
