// C entries of the common filename word cache: statistics, and the build
// handle that copies songs under the lock, builds without it and publishes.
#include <algorithm>
#include <limits>

#include "zarn/parameters.h"
#include <memory>

#include "common_cache/common_cache_snapshot.h"
#include "context/core_context.h"
#include "context/entry_guard.h"
#include "zarn/common_cache.h"

using namespace zarn::core;

namespace {

constexpr int kDefaultChunk = 500;
constexpr int kMaxChunk = 16000;

// Caps instead of wrapping: with a 32-bit int, 3,000,000,000 becomes 2,147,483,647.
int intAnswer(uint64_t value) noexcept {
    return static_cast<int>(std::min<uint64_t>(value, std::numeric_limits<int>::max()));
}

// Reads one value from the current cache inside lockedEntry, so the cache is not exchanged midway;
// without a cache the answer is the given empty value.
template <typename Result, typename Read>
Result cacheStatistic(zarn_core* core, Result none, Read&& read) noexcept {
    return lockedEntry(core, none, [&](zarn_core& c) { return c.commonCache ? read(*c.commonCache) : none; });
}

// Songs are copied with what the word cache and a search need of them.
Song songCopy(const Song& song) {
    // Any field not listed keeps its default, so a copy cannot stand in for the full song record.
    Song copy;
    copy.id = song.id;
    copy.path = song.path;
    copy.title = song.title;
    copy.artist = song.artist;
    copy.cdgPath = song.cdgPath;
    return copy;
}

}  // namespace

extern "C" {

int zarn_common_cache_default_words(void) noexcept { return static_cast<int>(kCommonCacheDefaultWords); }
int zarn_common_cache_min_words(void) noexcept { return static_cast<int>(kCommonCacheMinWords); }
int zarn_common_cache_max_words(void) noexcept { return static_cast<int>(kCommonCacheMaxWords); }

int zarn_core_has_common_cache(zarn_core* core) noexcept {
    return lockedEntry(core, 0, [](zarn_core& c) { return c.commonCache ? 1 : 0; });
}
int zarn_core_common_cache_word_count(zarn_core* core) noexcept {
    return cacheStatistic(core, 0, [](const CommonFilenameWordCache& cache) { return intAnswer(cache.wordCount); });
}
int zarn_core_common_cache_word_limit(zarn_core* core) noexcept {
    return cacheStatistic(core, 0, [](const CommonFilenameWordCache& cache) { return intAnswer(cache.wordLimit); });
}
uint64_t zarn_core_common_cache_references(zarn_core* core) noexcept {
    return cacheStatistic(core, uint64_t{0}, [](const CommonFilenameWordCache& cache) { return cache.referenceCount; });
}
// Adds the live cache's hits to the total kept from caches already retired, so the figure does not
// drop when a cache is replaced. The sum stops at the maximum instead of wrapping.
uint64_t zarn_core_common_cache_hits(zarn_core* core) noexcept {
    return lockedEntry(core, uint64_t{0}, [](zarn_core& c) {
        return zarn_lib_add_saturating(c.commonCacheHitTotal, c.commonCache ? c.commonCache->hits() : 0);
    });
}
uint64_t zarn_core_common_cache_misses(zarn_core* core) noexcept {
    return lockedEntry(core, uint64_t{0}, [](zarn_core& c) {
        return zarn_lib_add_saturating(c.commonCacheMissTotal, c.commonCache ? c.commonCache->misses() : 0);
    });
}
uint64_t zarn_core_common_cache_memory_bytes(zarn_core* core) noexcept {
    return cacheStatistic(core, uint64_t{0}, [](const CommonFilenameWordCache& cache) { return cache.memoryEstimate; });
}
double zarn_core_common_cache_build_milliseconds(zarn_core* core) noexcept {
    return cacheStatistic(core, 0.0, [](const CommonFilenameWordCache& cache) { return cache.buildMilliseconds; });
}
int zarn_core_last_search_used_common_cache(zarn_core* core) noexcept {
    return lockedEntry(core, 0, [](zarn_core& c) { return c.search.lastSearchUsedCommonCache ? 1 : 0; });
}

// Starts a build; the calls then run in the order reserve, continue until all songs are copied,
// build, publish, free. The caller owns the returned handle.
zarn_common_cache_snapshot* zarn_core_common_cache_snapshot_begin(zarn_core* core) noexcept {
    return lockedEntry(core, static_cast<zarn_common_cache_snapshot*>(nullptr), [](zarn_core& c) {
        // Allocated before the context is changed, so a failed allocation leaves the retired cache
        // and the generation untouched.
        auto snapshot = std::make_unique<zarn_common_cache_snapshot>();
        snapshot->revision = c.libraryRevision;
        snapshot->expectedSongCount = c.library.songs.size();
        // The handle takes over the retired cache, so its memory can be released later without
        // holding the context's lock.
        snapshot->retiredCache = std::move(c.retiredCommonCache);
        c.retiredCommonCache.reset();
        // A new generation makes every earlier snapshot stale: its continue then returns -1 and
        // its publish returns 0.
        snapshot->generation = advanceCommonCacheGeneration(c);
        return snapshot.release();
    });
}

// Takes no context lock, so freeing a large cache here does not hold up other callers. A cache
// still held elsewhere lives on.
void zarn_common_cache_snapshot_release_retired(zarn_common_cache_snapshot* snapshot) noexcept {
    if (snapshot == nullptr) return;
    snapshot->displacedCache.reset();
    snapshot->retiredCache.reset();
}

// Reserves the full size outside the lock, so the copying steps need not grow the list while
// holding it. Continue and build refuse until this has succeeded.
int zarn_common_cache_snapshot_reserve(zarn_common_cache_snapshot* snapshot) noexcept {
    if (snapshot == nullptr || snapshot->built) return 0;
    try {
        snapshot->songs.reserve(static_cast<size_t>(snapshot->expectedSongCount));
        snapshot->ready = true;
        return 1;
    } catch (...) {
        return 0;
    }
}

// Returns the number of songs copied, 0 once all are copied, or -1 when the snapshot is unusable
// or stale. With 1,200 songs and chunk 0, successive calls return 500, 500, 200 and 0.
int zarn_core_common_cache_snapshot_continue(zarn_core* core, zarn_common_cache_snapshot* snapshot,
                                             int chunk) noexcept {
    if (core == nullptr || snapshot == nullptr || !snapshot->ready || snapshot->built || snapshot->cache) return -1;
    return lockedEntry(core, -1, [&](zarn_core& c) {
        const auto& songs = c.library.songs;
        // The lock is released between chunks, so each call must check again that the library is
        // still the one the snapshot began with; otherwise the copy would mix two states.
        if (c.libraryRevision != snapshot->revision || c.commonCacheGeneration != snapshot->generation ||
            songs.size() != snapshot->expectedSongCount || snapshot->songs.size() > snapshot->expectedSongCount)
            return -1;
        const uint64_t size = chunk < 1 ? kDefaultChunk : std::min(chunk, kMaxChunk);
        const uint64_t copied = snapshot->songs.size();
        const uint64_t count = std::min<uint64_t>(size, snapshot->expectedSongCount - copied);
        for (uint64_t i = 0; i < count; ++i) snapshot->songs.push_back(songCopy(songs[copied + i]));
        return static_cast<int>(count);
    });
}

int zarn_common_cache_snapshot_build(zarn_common_cache_snapshot* snapshot, int word_limit) noexcept {
    if (snapshot == nullptr) return 0;
    uint64_t limit = word_limit <= 0 ? kCommonCacheDefaultWords : static_cast<uint64_t>(word_limit);
    // A limit of 0 has already become 25,000; here 50 is raised to 100 and 60,000 lowered to
    // 50,000.
    limit = std::clamp(limit, kCommonCacheMinWords, kCommonCacheMaxWords);
    // The copied songs are gone after the first build, so a repeat only tells whether a cache with
    // the same limit exists.
    if (snapshot->built) return snapshot->cache && snapshot->cache->wordLimit == limit ? 1 : 0;
    if (!snapshot->ready || snapshot->songs.size() != snapshot->expectedSongCount) return 0;
    snapshot->cache.reset();
    snapshot->cache = buildCommonFilenameWordCache(snapshot->songs, limit);
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<Song>().swap(snapshot->songs);
    // Set after a failed build too, so another attempt needs a new snapshot.
    snapshot->built = true;
    return snapshot->cache ? 1 : 0;
}

int zarn_core_publish_common_cache(zarn_core* core, zarn_common_cache_snapshot* snapshot) noexcept {
    if (core == nullptr || snapshot == nullptr || !snapshot->cache || snapshot->published) return 0;
    return lockedEntry(core, 0, [&](zarn_core& c) {
        // Positions in the cache index the library's songs, so a cache from another revision would
        // point at wrong songs; the generation check also turns away a snapshot overtaken by a
        // newer one.
        if (c.libraryRevision != snapshot->revision || c.commonCacheGeneration != snapshot->generation ||
            snapshot->cache->songCount != c.library.songs.size())
            return 0;
        // The old cache's counts must be added to the totals before the next line moves it away.
        if (c.commonCache) retireCommonCacheCounts(c, *c.commonCache);
        // Parked in the handle rather than dropped, so this entry does not destroy it under the
        // lock.
        snapshot->displacedCache = std::move(c.commonCache);
        c.commonCache = snapshot->cache;
        snapshot->published = true;
        return 1;
    });
}

// Null is allowed. A published cache stays alive, because the context holds its own reference.
void zarn_common_cache_snapshot_free(zarn_common_cache_snapshot* snapshot) noexcept { delete snapshot; }

}  // extern "C"
