/* Checked entries over the core's karaoke state: the rotation as linked
 * records, the next-singer step, the consistency of a state before it is
 * restored.
 *
 * All entries are stateless and callable from any thread; they write only
 * into the caller's buffers and slots, and only when they accept. See
 * zarn/admission.h for views, slots and reasons. */
#ifndef ZARN_STATE_H
#define ZARN_STATE_H

#include <stdbool.h>
#include <stdint.h>

#include "zarn/admission.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* ---- Rotation order ---- */

/* One link of the rotation, in an array sorted by id. The first link is the
 * head: id 0, next = the first singer (0 for an empty rotation). */
typedef struct zarn_rotation_link {
    int32_t id;
    int32_t next; /* the following singer, 0 = end of the rotation */
} zarn_rotation_link;

/* Follows the links from the head and writes the n - 1 singer ids in turn
 * order. Reason 9 unless 1 <= count <= 100002; reason 8 (expected = count,
 * actual = scratch bytes) when the order has room for fewer than count - 1
 * ids or the scratch holds fewer than count bytes; reason 1 for a malformed,
 * misaligned or overlapping buffer; reason 10 for a broken chain (a head that
 * is not id 0, ids not strictly increasing, a negative next, a missing id, a
 * cycle, or links left off the chain: expected count - 1, actual the number
 * walked). */
ZARN_CORE_API AdmissionResult zarn_lib_rotation_order(const zarn_rotation_link* links, uint64_t count,
                                                      int32_t* order, uint64_t orderCapacity, uint8_t* scratch,
                                                      uint64_t scratchBytes) ZARN_NOEXCEPT;

/* ---- Rotation step ---- */

enum { ZARN_ROTATION_READY = 0, ZARN_ROTATION_AWAY = 1, ZARN_ROTATION_SKIPPED = 2 };

typedef struct zarn_rotation_entry {
    int32_t singer_id; /* 1 or more */
    int32_t active;    /* 0 or 1 */
    int32_t state;     /* ZARN_ROTATION_* */
} zarn_rotation_entry;

/* Picks who sings after `current_singer_id`: the first active Ready entry
 * after passing over Away entries and collecting Skipped ones; failing that
 * the current singer again when Ready; else 0. Reason 9 above 10000
 * entries; 1 for malformed views or slots; 10 (offset = index) for an entry
 * out of range; 8 (expected = needed) when the skipped buffer is short. */
ZARN_CORE_API AdmissionResult zarn_lib_rotation_step(const zarn_rotation_entry* entries, uint64_t count,
                                                     int32_t current_singer_id, int32_t* skipped,
                                                     uint64_t skippedCapacity, int32_t* next_singer_id,
                                                     uint64_t* skipped_count) ZARN_NOEXCEPT;

/* ---- State record check ---- */

typedef struct zarn_state_singer_item {
    int32_t id;
    int32_t named; /* 1 when the name holds a visible character */
} zarn_state_singer_item;

/* A queue entry, or the current performance (listed last). */
typedef struct zarn_state_performance_item {
    int32_t id;
    int32_t singer_id;
    int32_t song_known; /* must be 1 */
    int32_t reserved;   /* must be 0 */
} zarn_state_performance_item;

typedef struct zarn_state_history_item {
    int32_t id;
    int32_t singer_id;  /* not negative; 0 for a singer no longer known */
    int32_t song_known; /* must be 1 */
    int32_t reserved;   /* must be 0 */
    double played_at;   /* finite, not negative */
} zarn_state_history_item;

typedef struct zarn_state_check_parameters {
    uint32_t has_current;    /* 0 or 1 */
    uint32_t history_absent; /* 1: no history is checked (and none may be given) */
    int32_t next_singer_id;
    int32_t next_performance_id;
    int32_t next_history_id;
    uint32_t playback_state; /* 0 stopped, 1 playing, 2 paused */
    double music_volume;
} zarn_state_check_parameters;

/* Accepts the lists when ids are positive, unique and below their next id,
 * every performance names a known singer and song, history items are well
 * formed and the playback state is allowed. Reason 9 for counts above their
 * limits (10000 singers; 100000 performances besides the current one or
 * history items); 8 when the scratch has fewer ids than items; 1 for
 * malformed views; 10 with the position of the failing item (singers first,
 * then performances, then history), or the position just past the list for
 * a whole-list test. Writes only into the scratch. */
ZARN_CORE_API AdmissionResult zarn_lib_state_records_check(
    const zarn_state_singer_item* singers, uint64_t singerCount, const zarn_state_performance_item* performances,
    uint64_t performanceCount, const zarn_state_history_item* history, uint64_t historyCount,
    const zarn_state_check_parameters* parameters, int32_t* scratch, uint64_t scratchCount) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
