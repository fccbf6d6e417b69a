/* The karaoke core context and its song library.
 *
 * One `zarn_core` holds the event state of one karaoke night: the song
 * library, the singers in rotation order, one queue of songs, the current
 * performance, the history, the playback state and the music volume. The
 * host reaches it only through these entries (and those of zarn/rotation.h).
 *
 * Conventions of every entry that takes a context:
 * - A null context gives the entry's fixed answer: 0, "", null or 0.0 unless
 *   the comment says otherwise.
 * - The context's recursive mutex is held for the call, so entries may be
 *   called from any thread. Adding a song reads the media file first and
 *   locks only for the change.
 * - No exception leaves an entry; an internal failure gives the same answer
 *   as a null context.
 * - Text arguments are NUL-terminated and at most 32,768 bytes before the
 *   terminator; a null text reads as the empty text. Paths must also be valid
 *   UTF-8. A refused text or path stores a message readable through
 *   zarn_core_last_error and gives the entry's default answer.
 * - Returned text lives in one buffer per thread and stays valid until the
 *   next text-returning core entry runs on the same thread, for any context.
 *   Copy it at once if you need it longer.
 * - A refusal by the event state itself (a full list, an unknown id) is
 *   answered by the result alone and leaves the last error unchanged. */
#ifndef ZARN_CORE_H
#define ZARN_CORE_H

#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

typedef struct zarn_core zarn_core;
typedef struct zarn_zip_identity zarn_zip_identity;

/* One member of a karaoke ZIP identity. `name` points into the handle it
 * was read from and lives as long as that handle. */
typedef struct zarn_zip_member {
    const char* name;
    uint32_t crc32;
    uint32_t bytes;
} zarn_zip_member;

/* ---- Context life ---- */

/* A new context: empty library, rotation, queue and history, playback
 * stopped, music volume 0.85, every counter and revision 1. Null when it
 * cannot be allocated. Free with zarn_core_free. */
ZARN_CORE_API zarn_core* zarn_core_create(void) ZARN_NOEXCEPT;

/* Destroys the context; null does nothing. No other call on it may run or
 * follow. Handles it gave out stay usable until they are freed. */
ZARN_CORE_API void zarn_core_free(zarn_core* core) ZARN_NOEXCEPT;

/* The last error message ("" when none); "Invalid Zarn core" for null. */
ZARN_CORE_API const char* zarn_core_last_error(zarn_core* core) ZARN_NOEXCEPT;

/* Counts library changes: starts at 1, rises with every added or updated
 * song, wraps from 2^64-1 to 1 and is never 0. */
ZARN_CORE_API uint64_t zarn_core_library_revision(zarn_core* core) ZARN_NOEXCEPT;

/* ---- Song library ---- */

/* Adds the media file at `path`, or updates the song that already has its
 * canonical path. A non-empty title replaces title, artist and format read
 * from the file (an empty artist or format then clears them); with an empty
 * title only a non-empty format replaces the one read. Texts are trimmed of
 * space, tab, CR and LF. A given provider is normalised to 1-3 upper-case
 * letters or digits (one that does not normalise refuses the add); a given
 * empty provider clears the code found in the file name, a null one keeps it.
 * Returns the song id, 0 when refused. */
ZARN_CORE_API int32_t zarn_core_add_song_file(zarn_core* core, const char* path, const char* title,
                                              const char* artist, const char* format,
                                              const char* provider) ZARN_NOEXCEPT;

/* zarn_core_add_song_file with a null provider. */
ZARN_CORE_API int32_t zarn_core_add_song(zarn_core* core, const char* path, const char* title,
                                         const char* artist, const char* format) ZARN_NOEXCEPT;

ZARN_CORE_API int32_t zarn_core_song_count(zarn_core* core) ZARN_NOEXCEPT;

/* By position n (0-based, valid until the next library replacement): the
 * song's id, or 0 / "" when n is out of range. */
ZARN_CORE_API int32_t zarn_core_song_id(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_song_path(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_song_title(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_song_artist(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_song_format(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_song_cdg_path(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_song_provider(zarn_core* core, int32_t n) ZARN_NOEXCEPT;

/* The id of the song whose path equals `path` byte for byte (no case or
 * separator folding); 0 when none or for a refused path (no message). */
ZARN_CORE_API int32_t zarn_core_find_song_by_path(zarn_core* core, const char* path) ZARN_NOEXCEPT;

/* The position of the song with that id; -1 for null, an id below 1 or an
 * unknown id. */
ZARN_CORE_API int32_t zarn_core_song_index(zarn_core* core, int32_t song_id) ZARN_NOEXCEPT;

/* 1 when media of this extension (with or without a leading '.', any
 * letter case) pairs with a CDG file; 0 otherwise and for null. No context. */
ZARN_CORE_API int zarn_media_pairs_with_cdg(const char* extension) ZARN_NOEXCEPT;

/* ---- Karaoke ZIP identity handles (no context, no lock) ---- */

/* Fills `member` for index 0 (audio) or 1 (graphics) and answers 1; 0 and
 * the record untouched for a null handle or record or another index. */
ZARN_CORE_API int zarn_zip_identity_member(const zarn_zip_identity* identity, uint32_t index,
                                           zarn_zip_member* member) ZARN_NOEXCEPT;

/* Releases the handle; null does nothing. */
ZARN_CORE_API void zarn_zip_identity_free(zarn_zip_identity* identity) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
