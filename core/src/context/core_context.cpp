/*
 * Keeps a context's derived state in step with its song library. A library change retires the word
 * cache, informs the search state and advances both the revision and the cache generation, which
 * is how snapshots in progress find out that they are stale. Search text is then either patched
 * for one song or rebuilt whole.
 */
#include "context/core_context.h"

#include <atomic>
#include <limits>

#include "zarn/parameters.h"

namespace {

// Atomic because contexts may be created on several threads; relaxed order suffices, as only
// distinct numbers matter.
std::atomic<uint64_t> nextContextSerial{1};

// Adds one; after 2^64-1 the counter starts again at 1, never 0.
uint64_t nextRevision(uint64_t value) noexcept {
    return value == std::numeric_limits<uint64_t>::max() ? 1 : value + 1;
}

}  // namespace

zarn_core::zarn_core()
    : operatorHistory(std::make_unique<zarn::core::OperatorHistory>(512)),
      serial(nextContextSerial.fetch_add(1, std::memory_order_relaxed)) {}

namespace zarn::core {

// Call once per cache as it leaves service; a second call would count its lookups twice.
void retireCommonCacheCounts(zarn_core& core, const CommonFilenameWordCache& cache) noexcept {
    core.commonCacheHitTotal = zarn_lib_add_saturating(core.commonCacheHitTotal, cache.hits());
    core.commonCacheMissTotal = zarn_lib_add_saturating(core.commonCacheMissTotal, cache.misses());
}

void markLibraryChanged(zarn_core& core) noexcept {
    if (core.commonCache) {
        // Counts are read before the move, which leaves core.commonCache empty.
        retireCommonCacheCounts(core, *core.commonCache);
        core.retiredCommonCache = std::move(core.commonCache);
        core.commonCache.reset();
    }
    core.search.libraryChanged(core.library.songs.size());
    core.libraryRevision = nextRevision(core.libraryRevision);
    core.commonCacheGeneration = nextRevision(core.commonCacheGeneration);
}

void followSongChange(zarn_core& core, SongSearchText before, bool built, size_t position) noexcept {
    // Unless the old text was built and the patch succeeds, it is discarded and the search state
    // stays as it was.
    if (!built || !patchSongSearchText(before, core.library.songs, position)) return;
    core.search.searchText = std::move(before);
    core.search.searchTextBuilt = true;
}

void buildSearchTextNow(zarn_core& core) noexcept {
    core.search.searchText = buildSongSearchText(core.library.songs);
    core.search.searchTextBuilt = true;
}

uint64_t advanceCommonCacheGeneration(zarn_core& core) noexcept {
    core.commonCacheGeneration = nextRevision(core.commonCacheGeneration);
    return core.commonCacheGeneration;
}

void markLibraryReplaced(zarn_core& core) noexcept {
    // Comes first, so the default results are set on a search state that already knows the new
    // song count.
    markLibraryChanged(core);
    try {
        core.search.setDefaultResults(core.library.songs.size());
    } catch (...) {
        // The results stay empty; every search refills them.
    }
}

}  // namespace zarn::core
