/* Singers, the song queue, duet partners, the current performance and the
 * playback state of a core context (see zarn/core.h for the conventions).
 *
 * The core never picks the next singer: the host decides and then calls
 * advance, advance-for-singer or activate. Every call that loads, replaces
 * or removes the current performance sets the playback state to stopped.
 *
 * The host notices changes between calls through three revisions: the
 * rotation revision (singers), the queue revision (queue and current
 * performance) and the history revision. Many operations raise them even
 * when they refuse, so a revision read before any intervening call is the
 * only safe basis for zarn_core_apply_singer_order.
 *
 * Limits: 10,000 singers, 100,000 queue entries, 100,000 history entries;
 * ids are positive and never reused. */
#ifndef ZARN_ROTATION_H
#define ZARN_ROTATION_H

#include <stdint.h>

#include "zarn/core.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* ---- Singers in rotation order ---- */

/* Appends a singer; an empty name becomes "Singer". New id, 0 when full. */
ZARN_CORE_API int32_t zarn_core_add_singer(zarn_core* core, const char* name) ZARN_NOEXCEPT;
/* Renames a singer everywhere it is shown (queue, partners, current); an
 * empty name refuses. 1 done, 0 refused. */
ZARN_CORE_API int zarn_core_rename_singer(zarn_core* core, int32_t singer_id, const char* name) ZARN_NOEXCEPT;
/* Removes the singer, its queued songs, its partner slots, and its current
 * performance if it has one. 1 deleted, 0 no such singer. */
ZARN_CORE_API int zarn_core_delete_singer(zarn_core* core, int32_t singer_id) ZARN_NOEXCEPT;
/* Moves the singer directly before another one (0 = to the end). */
ZARN_CORE_API int zarn_core_move_singer_before(zarn_core* core, int32_t singer_id,
                                               int32_t before_singer_id) ZARN_NOEXCEPT;
/* Replaces the rotation with `singer_ids` (every singer once) when the
 * rotation revision, the current singer and song and the playback state are
 * still as expected. `activate_entry_id` -1 leaves queue and current alone;
 * 0 (allowed only when the new first singer has no queued song) or the id of
 * the new first singer's first queued song makes that the current
 * performance, the old one going to the queue head when `keep_current` is
 * non-zero and away otherwise. All or nothing: 1 applied, 0 refused. */
ZARN_CORE_API int zarn_core_apply_singer_order(zarn_core* core, const int32_t* singer_ids, int32_t count,
                                               uint64_t expected_rotation_revision, int32_t activate_entry_id,
                                               int32_t expected_current_singer_id,
                                               int32_t expected_current_song_id,
                                               int32_t expected_playback_state, int keep_current) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_core_singer_count(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_core_singer_id(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_singer_name(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API uint64_t zarn_core_rotation_revision(zarn_core* core) ZARN_NOEXCEPT;

/* ---- Song queue (one list for all singers) ---- */

/* Appends a copy of the library song for the singer. New entry id, or 0. */
ZARN_CORE_API int32_t zarn_core_enqueue_for_singer(zarn_core* core, int32_t song_id, int32_t singer_id) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_core_remove_queue_entry(zarn_core* core, int32_t entry_id) ZARN_NOEXCEPT;
/* Swaps the entry with the nearest earlier (direction < 0) or later
 * (direction > 0) entry of the same singer. */
ZARN_CORE_API int zarn_core_move_queue_entry(zarn_core* core, int32_t entry_id, int32_t direction) ZARN_NOEXCEPT;
/* Makes the entry its singer's first queued song. 0 when nothing moved. */
ZARN_CORE_API int zarn_core_move_queue_entry_to_top(zarn_core* core, int32_t entry_id) ZARN_NOEXCEPT;
/* Gives the entry to the target singer, directly before one of that
 * singer's entries, or after its last entry when `before_entry_id` is 0. */
ZARN_CORE_API int zarn_core_move_queue_entry_to_singer_before(zarn_core* core, int32_t entry_id,
                                                              int32_t target_singer_id,
                                                              int32_t before_entry_id) ZARN_NOEXCEPT;
/* Makes the entry its singer's next song; with `load_now` while stopped,
 * loads it as the current performance instead (the old one goes to the
 * queue head when `keep_current` is non-zero). */
ZARN_CORE_API int zarn_core_ready_queued_song(zarn_core* core, int32_t entry_id, int load_now,
                                              int keep_current) ZARN_NOEXCEPT;
/* Removes every entry; the current performance and history stay. */
ZARN_CORE_API void zarn_core_clear_queue(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_core_queue_count(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API uint64_t zarn_core_queue_revision(zarn_core* core) ZARN_NOEXCEPT;

/* By position n in queue order; 0 or "" when n is out of range. */
ZARN_CORE_API int32_t zarn_core_queue_entry_id(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_core_queue_entry_singer_id(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_queue_entry_singer_name(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_core_queue_entry_song_id(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_queue_entry_title(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_queue_entry_artist(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_queue_entry_path(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_queue_entry_cdg_path(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_queue_entry_ruzazid_provider(zarn_core* core, int32_t n) ZARN_NOEXCEPT;

/* ---- Duet partners (four slots: singers first, then at most one guest
 * with id -1; empty slots have id 0) ---- */

/* Sets the partners of a queued entry: up to four singer ids and a guest
 * name (null or blank for none), five in all refused. Setting the same
 * partners again refuses. 1 set, 0 refused. */
ZARN_CORE_API int zarn_core_set_queue_entry_partners(zarn_core* core, int32_t entry_id, const int32_t* partner_ids,
                                                     int32_t count, const char* guest_name) ZARN_NOEXCEPT;
/* As above for the current performance, which must have that song and
 * singer and be stopped. */
ZARN_CORE_API int zarn_core_set_current_partners(zarn_core* core, int32_t song_id, int32_t singer_id,
                                                 const int32_t* partner_ids, int32_t count,
                                                 const char* guest_name) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_core_queue_entry_partner_id(zarn_core* core, int32_t n, int32_t slot) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_queue_entry_partner_name(zarn_core* core, int32_t n, int32_t slot) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_core_current_partner_id(zarn_core* core, int32_t slot) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_current_partner_name(zarn_core* core, int32_t slot) ZARN_NOEXCEPT;

/* ---- Current performance and advance ---- */

/* Loads the queued entry; the old current performance goes to the head of
 * the whole queue. */
ZARN_CORE_API int zarn_core_activate_queue_entry(zarn_core* core, int32_t entry_id) ZARN_NOEXCEPT;
/* Records the current performance in the history and unloads it. */
ZARN_CORE_API int zarn_core_advance(zarn_core* core) ZARN_NOEXCEPT;
/* Records the current performance and loads the singer's first queued
 * song; refused (nothing recorded) when the singer has none. */
ZARN_CORE_API int zarn_core_advance_for_singer(zarn_core* core, int32_t singer_id) ZARN_NOEXCEPT;
/* Brings back the newest finished performance whose singer still exists and
 * whose song is still in the library under the same path. */
ZARN_CORE_API int zarn_core_previous(zarn_core* core) ZARN_NOEXCEPT;
/* Makes a new performance of the song for the singer current, replacing a
 * loaded one without queueing or recording it. */
ZARN_CORE_API int zarn_core_restore_current(zarn_core* core, int32_t song_id, int32_t singer_id) ZARN_NOEXCEPT;
/* Discards the current performance (not queued, not recorded). */
ZARN_CORE_API void zarn_core_clear_current(zarn_core* core) ZARN_NOEXCEPT;
/* Puts the stopped current performance back into the target singer's queue
 * and loads the next song of the singer it belonged to. */
ZARN_CORE_API int zarn_core_move_current_to_singer_before(zarn_core* core, int32_t target_singer_id,
                                                          int32_t before_entry_id) ZARN_NOEXCEPT;
/* Reorders the stopped current performance with its singer's queued songs;
 * `entry_ids` lists all of them once, the first becomes current. */
ZARN_CORE_API int zarn_core_reorder_current_singer_songs(zarn_core* core, const int32_t* entry_ids,
                                                         int32_t count) ZARN_NOEXCEPT;

ZARN_CORE_API int32_t zarn_core_current_singer_id(zarn_core* core) ZARN_NOEXCEPT;
/* The id of the queue entry the current performance was loaded from (the
 * id zarn_core_reorder_current_singer_songs knows it by); 0 when none. */
ZARN_CORE_API int32_t zarn_core_current_entry_id(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_current_singer_name(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_core_current_song_id(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_current_title(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_current_artist(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_current_path(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_current_cdg_path(zarn_core* core) ZARN_NOEXCEPT;
/* A new handle on the current song's karaoke ZIP identity, or null when it
 * has none. Free with zarn_zip_identity_free. */
ZARN_CORE_API zarn_zip_identity* zarn_core_current_zip_identity(zarn_core* core) ZARN_NOEXCEPT;

/* ---- Playback state (the core's record of the transport) ---- */

/* 1 and playing when a performance is loaded, else 0. */
ZARN_CORE_API int zarn_core_play(zarn_core* core) ZARN_NOEXCEPT;
/* Playing becomes paused; otherwise nothing changes. */
ZARN_CORE_API void zarn_core_pause(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API void zarn_core_stop(zarn_core* core) ZARN_NOEXCEPT;
/* "playing", "paused" or "stopped" (constant text; "stopped" for null). */
ZARN_CORE_API const char* zarn_core_playback_status(zarn_core* core) ZARN_NOEXCEPT;
/* Clamped to 0..1; NaN and infinities are ignored. */
ZARN_CORE_API void zarn_core_set_music_volume(zarn_core* core, double volume) ZARN_NOEXCEPT;
ZARN_CORE_API double zarn_core_music_volume(zarn_core* core) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
