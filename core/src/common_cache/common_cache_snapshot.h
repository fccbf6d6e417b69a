// One build of the common filename word cache: the library's songs copied
// out in chunks under the context lock, the cache built from the copies
// without it, then published. Owned by its holder; the core keeps no
// reference to it, and the caches it holds are freed on the holder's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common_cache/common_filename_word_cache.h"
#include "records/song.h"

struct zarn_common_cache_snapshot {
    std::vector<zarn::core::Song> songs;
    std::shared_ptr<const zarn::core::CommonFilenameWordCache> cache;
    std::shared_ptr<const zarn::core::CommonFilenameWordCache> displacedCache;
    std::shared_ptr<const zarn::core::CommonFilenameWordCache> retiredCache;
    uint64_t revision = 0;
    uint64_t generation = 0;
    uint64_t expectedSongCount = 0;
    bool ready = false;
    bool built = false;
    bool published = false;
};
