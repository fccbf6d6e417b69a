/* The event's history: the operator's undo and redo of rotation changes,
 * and the performance history with the entries that replay, restore and
 * reset it.
 *
 * Every entry takes the context first and follows the conventions of
 * zarn/core.h: null context gives the fixed answer, the context's lock is
 * held for the call, no exception leaves, returned text lives in the
 * thread's result buffer until the next text-returning core entry.
 *
 * Operator transactions: begin, make one change to singers, queue or the
 * current performance, then commit (a step is recorded only when the
 * rotation changed) or cancel when the change failed. The undo stack keeps
 * at most 512 steps and drops its oldest while more than one remains and
 * they count above 128 MiB. A change made outside a transaction empties the
 * history at the next begin, undo or redo. Undo and redo never touch the
 * song library, the performance history, playback or the music volume. */
#ifndef ZARN_HISTORY_H
#define ZARN_HISTORY_H

#include <stdint.h>

#include "zarn/core.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* One duet partner as the host restores or reads it: a singer id, -1 for a
 * guest known by name, 0 for a named partner without a singer id. `name` is
 * NUL-terminated UTF-8. */
typedef struct zarn_partner {
    int32_t singerId;
    const char* name;
} zarn_partner;

/* ---- Operator transactions, undo and redo ---- */

/* 1 when a transaction was opened; 0 when one is already open or the
 * history could not settle its id counters. */
ZARN_CORE_API int zarn_core_begin_operator_transaction(zarn_core* core) ZARN_NOEXCEPT;

/* 1 when a step was recorded (the redo stack is then emptied); 0 when the
 * rotation did not change (closed, no step); -1 for null, without an open
 * transaction, or when the commit failed and the transaction stays open. */
ZARN_CORE_API int zarn_core_commit_operator_transaction(zarn_core* core) ZARN_NOEXCEPT;

/* Closes an open transaction; the rotation is not rolled back. */
ZARN_CORE_API void zarn_core_cancel_operator_transaction(zarn_core* core) ZARN_NOEXCEPT;

ZARN_CORE_API int zarn_core_operator_transaction_open(zarn_core* core) ZARN_NOEXCEPT;

/* 1 when the newest step was undone (redone). 0 while a transaction is
 * open, with nothing to undo, when the step involves the current
 * performance and playback is not stopped, or when the rotation no longer
 * fits the step (a song left the library, an outside change). */
ZARN_CORE_API int zarn_core_undo(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_core_redo(zarn_core* core) ZARN_NOEXCEPT;

ZARN_CORE_API int zarn_core_undo_count(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_core_redo_count(zarn_core* core) ZARN_NOEXCEPT;

/* Empties both stacks and forgets an open transaction. */
ZARN_CORE_API void zarn_core_clear_operator_history(zarn_core* core) ZARN_NOEXCEPT;

/* ---- Performance history (oldest first, at most 100,000 entries) ---- */

ZARN_CORE_API int32_t zarn_core_history_count(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API uint64_t zarn_core_history_revision(zarn_core* core) ZARN_NOEXCEPT;
/* 25: how many of the newest history entries count as recently performed
 * when a request repeats a song. */
ZARN_CORE_API int32_t zarn_core_recent_history_window(void) ZARN_NOEXCEPT;

/* By position n (0 = oldest); 0, "" or 0.0 when n is out of range. */
ZARN_CORE_API int32_t zarn_core_history_entry_id(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_core_history_singer_id(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_history_singer_name(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_core_history_song_id(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_history_path(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_history_title(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_history_artist(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_history_ruzazid_provider(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
/* Seconds since 1970-01-01 UTC, with fraction. */
ZARN_CORE_API double zarn_core_history_played_at(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
/* Partner slot 0 to 3 of entry n; 0 or "" for an empty slot or another slot. */
ZARN_CORE_API int32_t zarn_core_history_partner_id(zarn_core* core, int32_t n, int32_t slot) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_history_partner_name(zarn_core* core, int32_t n, int32_t slot) ZARN_NOEXCEPT;

/* ---- Replay and reset ---- */

/* Makes the history entry the current performance again for that singer
 * (stopped), with a new queue entry id; a performance that was current
 * goes to the head of the queue. Partners who left the rotation are
 * dropped, guests kept. 0 when the entry or singer is unknown, or the
 * entry's song is gone from the library or has another path there. */
ZARN_CORE_API int zarn_core_replay_history_entry(zarn_core* core, int32_t history_entry_id,
                                                 int32_t singer_id) ZARN_NOEXCEPT;

/* Empties singers, queue, current performance and history and stops
 * playback. Songs, volume, id counters and the operator history stay. */
ZARN_CORE_API void zarn_core_reset_event(zarn_core* core) ZARN_NOEXCEPT;

/* ---- Restoring a saved event ---- */

/* Sets the partners of the current performance while it is stopped: up to
 * 4 singer ids and an optional guest name (at most 1024 bytes), under the
 * same rules as zarn_core_set_current_partners. */
ZARN_CORE_API int zarn_core_restore_current_partners(zarn_core* core, const int32_t* ids, int32_t count,
                                                     const char* guest_name) ZARN_NOEXCEPT;

/* Set the karaoke ZIP identity of the stopped current performance, of the
 * queued entry, or of history entry n. Both members need names of 1 to 1024
 * bytes that differ, sizes of at most 512 MiB, and the song's path must end
 * in ".zip"; otherwise 0 and the previous identity stays. */
ZARN_CORE_API int zarn_core_restore_current_archive_identity(zarn_core* core, const zarn_zip_member* audio,
                                                             const zarn_zip_member* graphics) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_core_restore_queue_entry_archive_identity(zarn_core* core, int32_t queue_entry_id,
                                                                 const zarn_zip_member* audio,
                                                                 const zarn_zip_member* graphics) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_core_restore_history_archive_identity(zarn_core* core, int32_t n,
                                                             const zarn_zip_member* audio,
                                                             const zarn_zip_member* graphics) ZARN_NOEXCEPT;

/* Appends a history entry for a library song. An empty singer name takes
 * the singer's present name, else "Singer". 0 for an unknown song, a
 * negative singer id, or a playedAt that is negative or not finite. */
ZARN_CORE_API int zarn_core_restore_history_entry(zarn_core* core, int32_t song_id, int32_t singer_id,
                                                  const char* singer_name, double played_at) ZARN_NOEXCEPT;

/* Appends a history entry for a media path. A path the library holds
 * stores the library's song; otherwise the song is read from the path and
 * a non-empty title or artist replaces the one read ("Unknown song" when no
 * title is left). The second form also sets a provider code, refused when
 * it does not normalise to 1-3 letters or digits. */
ZARN_CORE_API int zarn_core_restore_history_file(zarn_core* core, const char* path, const char* title,
                                                 const char* artist, int32_t singer_id, const char* singer_name,
                                                 double played_at) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_core_restore_history_file_with_provider(zarn_core* core, const char* path,
                                                               const char* title, const char* artist,
                                                               int32_t singer_id, const char* singer_name,
                                                               double played_at,
                                                               const char* provider) ZARN_NOEXCEPT;

/* Sets the partners of history entry n exactly as given (up to 4, each
 * with a name of 1 to 1024 bytes; a guest only last; no repeats, not the
 * entry's own singer). */
ZARN_CORE_API int zarn_core_restore_history_partners(zarn_core* core, int32_t n, const zarn_partner* items,
                                                     int32_t count) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
