/* Event snapshots: an immutable copy of the event (singers in rotation
 * order, queue, current performance, performance history) for the crash
 * recovery writer.
 *
 * Capture on the thread that owns the context; the copy is taken in one
 * step under the context's lock. Afterwards any number of threads may read
 * the snapshot at once, without a lock and without the context, which may
 * even be freed. Only zarn_event_snapshot_free must not race with readers.
 * Text pointers in the views point into the snapshot and stay valid until
 * it is freed. Consecutive captures without a history change share one
 * copy of the history. */
#ifndef ZARN_SNAPSHOT_H
#define ZARN_SNAPSHOT_H

#include <stdint.h>

#include "zarn/core.h"
#include "zarn/export.h"
#include "zarn/history.h"

ZARN_EXTERN_C_BEGIN

typedef struct zarn_event_snapshot zarn_event_snapshot;

typedef struct zarn_performance_view {
    int32_t entryId;
    int32_t singerId;
    const char* singerName;
    int32_t songId;
    const char* title;
    const char* artist;
    const char* path;
    const char* cdgPath;
    const char* ruzazidProvider;
} zarn_performance_view;

typedef struct zarn_history_view {
    int32_t entryId;
    int32_t singerId;
    const char* singerName;
    int32_t songId;
    const char* title;
    const char* artist;
    const char* path;
    const char* cdgPath;
    const char* ruzazidProvider;
    double playedAt; /* seconds since 1970-01-01 UTC */
} zarn_history_view;

/* A new snapshot, or null for a null context or when it cannot be made
 * (the last error then reads "Could not capture event recovery snapshot").
 * Free with zarn_event_snapshot_free. */
ZARN_CORE_API zarn_event_snapshot* zarn_core_capture_event_snapshot(zarn_core* core) ZARN_NOEXCEPT;

/* Releases the snapshot; null is ignored. */
ZARN_CORE_API void zarn_event_snapshot_free(zarn_event_snapshot* snapshot) ZARN_NOEXCEPT;

/* Accessors: 0 for a null snapshot or out pointer and for a position that
 * is negative or not below the count. Member m is 0 (audio) or 1 (graphics),
 * partner slot s 0 to 3; other values give 0. A partner accessor answers 0
 * for an empty slot, a member accessor 0 for a song without a ZIP identity;
 * a guest partner reads as {-1, name}. */
ZARN_CORE_API uint64_t zarn_event_snapshot_singer_count(const zarn_event_snapshot* snapshot) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_event_snapshot_singer(const zarn_event_snapshot* snapshot, int32_t n,
                                             zarn_partner* out) ZARN_NOEXCEPT;

ZARN_CORE_API uint64_t zarn_event_snapshot_queue_count(const zarn_event_snapshot* snapshot) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_event_snapshot_queue_entry(const zarn_event_snapshot* snapshot, int32_t n,
                                                  zarn_performance_view* out) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_event_snapshot_queue_partner(const zarn_event_snapshot* snapshot, int32_t n, int32_t s,
                                                    zarn_partner* out) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_event_snapshot_queue_archive_member(const zarn_event_snapshot* snapshot, int32_t n,
                                                           int32_t m, zarn_zip_member* out) ZARN_NOEXCEPT;

/* 0 when nothing was current at capture. */
ZARN_CORE_API int zarn_event_snapshot_current(const zarn_event_snapshot* snapshot,
                                              zarn_performance_view* out) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_event_snapshot_current_partner(const zarn_event_snapshot* snapshot, int32_t s,
                                                      zarn_partner* out) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_event_snapshot_current_archive_member(const zarn_event_snapshot* snapshot, int32_t m,
                                                             zarn_zip_member* out) ZARN_NOEXCEPT;

ZARN_CORE_API uint64_t zarn_event_snapshot_history_count(const zarn_event_snapshot* snapshot) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_event_snapshot_history_entry(const zarn_event_snapshot* snapshot, int32_t n,
                                                    zarn_history_view* out) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_event_snapshot_history_partner(const zarn_event_snapshot* snapshot, int32_t n, int32_t s,
                                                      zarn_partner* out) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_event_snapshot_history_archive_member(const zarn_event_snapshot* snapshot, int32_t n,
                                                             int32_t m, zarn_zip_member* out) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
