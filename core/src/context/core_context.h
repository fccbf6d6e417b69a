// The core context behind the opaque C type zarn_core: the event state,
// its locks, the last error and the library counters.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "boundary/boundary_rejection.h"
#include "common_cache/common_filename_word_cache.h"
#include "history/operator_history.h"
#include "library/library_search_state.h"
#include "records/history_entry.h"
#include "records/library_state.h"
#include "records/song.h"

struct zarn_core {
    zarn_core();

    std::recursive_mutex mutex;
    std::mutex importMutex;  // held for a whole index generation import
    zarn::core::LibraryState library;
    std::unique_ptr<zarn::core::OperatorHistory> operatorHistory;
    // The history as event snapshots share it, made again only when
    // historyRevision has moved since historyCacheRevision.
    std::shared_ptr<const std::vector<zarn::core::HistoryEntry>> historyCache;
    uint64_t historyCacheRevision = 0;
    std::string lastError;
    uint64_t libraryRevision = 1;        // never 0
    uint64_t commonCacheGeneration = 1;  // never 0
    zarn::core::LibrarySearchState search;
    // The published common filename word cache, and the one the last
    // library change withdrew (freed by the next build handle's holder).
    std::shared_ptr<const zarn::core::CommonFilenameWordCache> commonCache;
    std::shared_ptr<const zarn::core::CommonFilenameWordCache> retiredCommonCache;
    uint64_t commonCacheHitTotal = 0;   // of caches replaced or withdrawn
    uint64_t commonCacheMissTotal = 0;
    zarn::core::BoundaryRejectionReport importRejections;  // of the last index import
    // Keys this context's per-thread state. Unlike the address, it is never
    // given to another context, so a context made where a freed one lived
    // cannot inherit its parameters or results.
    const uint64_t serial;
};

struct zarn_zip_identity {
    std::shared_ptr<const zarn::core::RuzazidZipIdentity> identity;
};

namespace zarn::core {

inline constexpr const char* kTextRefusedMessage = "Text input is unterminated or longer than 32 KiB";
inline constexpr const char* kPathRefusedMessage = "Path is missing, unterminated, or longer than 32 KiB";

// Run under the context's mutex after each change of the song library.
void markLibraryChanged(zarn_core& core) noexcept;

// markLibraryChanged, then the default search results (after a whole
// library was replaced).
void markLibraryReplaced(zarn_core& core) noexcept;

// After one of the two: the search text taken out before it (`built` as
// it was) follows the one song at `position` that was added or changed,
// so the next search does not build it again. Left to be built when it
// cannot follow.
void followSongChange(zarn_core& core, SongSearchText before, bool built, size_t position) noexcept;
// After a whole new library: its search text built at once, so the first
// search only scans.
void buildSearchTextNow(zarn_core& core) noexcept;

// Moves the generation on (1 follows 2^64-1) and returns the new value.
uint64_t advanceCommonCacheGeneration(zarn_core& core) noexcept;

// Adds the published cache's hits and misses to the context's totals.
void retireCommonCacheCounts(zarn_core& core, const zarn::core::CommonFilenameWordCache& cache) noexcept;

}  // namespace zarn::core
