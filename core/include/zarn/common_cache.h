/* The common filename word cache: the positions of the songs whose file
 * names hold each of the most common words, so a one-word search needs no
 * scan. A holder builds it through a handle in steps:
 *   begin (context) -> reserve -> continue until 0 (context) -> build
 *   (the long step, no lock) -> publish (context) -> free.
 * Any library change, and any newer handle, makes older handles stale:
 * their continue answers -1 and their publish 0. Handle entries without a
 * context take no lock; use one handle from one thread at a time. */
#ifndef ZARN_COMMON_CACHE_H
#define ZARN_COMMON_CACHE_H

#include <stdint.h>

#include "zarn/core.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

typedef struct zarn_common_cache_snapshot zarn_common_cache_snapshot;

ZARN_CORE_API int zarn_common_cache_default_words(void) ZARN_NOEXCEPT; /* 25000 */
ZARN_CORE_API int zarn_common_cache_min_words(void) ZARN_NOEXCEPT;     /* 100 */
ZARN_CORE_API int zarn_common_cache_max_words(void) ZARN_NOEXCEPT;     /* 50000 */

/* Statistics of the published cache; 0 when none is published. Hits and
 * misses include those of caches published before. */
ZARN_CORE_API int zarn_core_has_common_cache(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_core_common_cache_word_count(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_core_common_cache_word_limit(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API uint64_t zarn_core_common_cache_references(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API uint64_t zarn_core_common_cache_hits(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API uint64_t zarn_core_common_cache_misses(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API uint64_t zarn_core_common_cache_memory_bytes(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API double zarn_core_common_cache_build_milliseconds(zarn_core* core) ZARN_NOEXCEPT;
/* 1 when the last search or page query was answered from the cache. */
ZARN_CORE_API int zarn_core_last_search_used_common_cache(zarn_core* core) ZARN_NOEXCEPT;

/* A new handle for the library as it is now; null for a null context. */
ZARN_CORE_API zarn_common_cache_snapshot* zarn_core_common_cache_snapshot_begin(zarn_core* core) ZARN_NOEXCEPT;
/* Frees the caches the handle took out of the context. */
ZARN_CORE_API void zarn_common_cache_snapshot_release_retired(zarn_common_cache_snapshot* snapshot) ZARN_NOEXCEPT;
/* Room for the songs; 1 on success, 0 for a null or built handle. */
ZARN_CORE_API int zarn_common_cache_snapshot_reserve(zarn_common_cache_snapshot* snapshot) ZARN_NOEXCEPT;
/* Copies the next `chunk` songs (500 when below 1, at most 16,000) and
 * answers how many; 0 when all are copied; -1 for a stale handle or one in
 * the wrong state. */
ZARN_CORE_API int zarn_core_common_cache_snapshot_continue(zarn_core* core, zarn_common_cache_snapshot* snapshot,
                                                           int chunk) ZARN_NOEXCEPT;
/* Builds the cache from the copied songs with `word_limit` words (25,000
 * when 0 or below, then clamped to 100 ... 50,000); 1 when a cache was
 * built. A built handle is not built again: it answers 1 when its cache
 * has this word limit. */
ZARN_CORE_API int zarn_common_cache_snapshot_build(zarn_common_cache_snapshot* snapshot, int word_limit) ZARN_NOEXCEPT;
/* Makes the handle's cache the one searches use; 1 on success, 0 when the
 * handle is stale, has no cache or was published already. */
ZARN_CORE_API int zarn_core_publish_common_cache(zarn_core* core, zarn_common_cache_snapshot* snapshot) ZARN_NOEXCEPT;
/* Frees the handle and every cache and song copy it holds; null is allowed. */
ZARN_CORE_API void zarn_common_cache_snapshot_free(zarn_common_cache_snapshot* snapshot) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
