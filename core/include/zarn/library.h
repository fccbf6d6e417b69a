/* Song search, library pages, library snapshots, index generation import.
 *
 * The entries on a context follow the conventions of zarn/core.h. Field
 * values of the search and page entries: 0 all five search fields (file
 * name, artist, title, provider code, provider name), 1 title, 2 artist,
 * 3 file name, any other value all five. Word value 1: a song matches when
 * any query word occurs; any other value: every word must occur. Words are
 * byte substrings of one field, A-Z folded to a-z (nothing else is folded).
 * The provider filter is "" (none), "?" (only songs without a provider code)
 * or a provider code; a code that does not normalise answers 0 and leaves
 * the previous results in place. */
#ifndef ZARN_LIBRARY_H
#define ZARN_LIBRARY_H

#include <stdint.h>

#include "zarn/core.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

typedef struct zarn_library_snapshot zarn_library_snapshot;

/* ---- Song search: at most `limit` rows (100 when below 1), in library
 * order. Each returns the number of result rows, 0 on refusal. The search
 * and page entries clear the last error first, so after a 0 answer a last
 * error names this call's refusal. ---- */

/* File name field, every word must match, no filters. */
ZARN_CORE_API int32_t zarn_core_search(zarn_core* core, const char* query, int32_t limit) ZARN_NOEXCEPT;
/* `recent` non-zero skips the songs of the 25 newest history entries;
 * `venue` is accepted and selects nothing. */
ZARN_CORE_API int32_t zarn_core_search_filtered(zarn_core* core, const char* query, int32_t limit, int32_t field,
                                                int32_t word, int32_t recent, int32_t venue) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_core_search_with_provider(zarn_core* core, const char* query, int32_t limit,
                                                     int32_t field, int32_t word, int32_t recent, int32_t venue,
                                                     const char* provider) ZARN_NOEXCEPT;

/* Row n of the last search; 0 or "" out of range or when the row's song is
 * no longer in the library. */
ZARN_CORE_API int32_t zarn_core_search_result_count(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_core_search_result_song_id(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_search_result_path(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_search_result_title(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_search_result_artist(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_search_result_format(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_search_result_cdg_path(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_search_result_provider(zarn_core* core, int32_t n) ZARN_NOEXCEPT;

/* zarn_core_search and the reading of its rows in one step under the context
 * lock, so no library change can fall between them: `row` (not null) is
 * called once per result row, in order, with the song's id, title and artist
 * (UTF-8 of the given sizes, valid only during the call). The rows stay the
 * last search as after zarn_core_search. `row` must not throw or call the
 * context. Returns the number of rows, 0 on refusal (last error set). */
typedef void (*zarn_search_row_callback)(void* user, int32_t song_id, const char* title, uint64_t title_size,
                                         const char* artist, uint64_t artist_size);
ZARN_CORE_API int32_t zarn_core_search_rows(zarn_core* core, const char* query, int32_t limit,
                                            zarn_search_row_callback row, void* user) ZARN_NOEXCEPT;

/* ---- Library pages ---- */

/* The number of matching songs (at most 2,147,483,647), 0 on refusal, and
 * as the page the matches [offset, offset + page_size) (offset below 0 reads
 * as 0, page size below 1 as 100). */
ZARN_CORE_API int32_t zarn_core_query_library_page(zarn_core* core, const char* query, int32_t offset,
                                                   int32_t page_size, int32_t field, int32_t word, int32_t recent,
                                                   int32_t venue, const char* provider) ZARN_NOEXCEPT;

ZARN_CORE_API int32_t zarn_core_library_page_count(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_core_library_page_song_id(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_library_page_path(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_library_page_title(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_library_page_artist(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_library_page_format(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_library_page_cdg_path(zarn_core* core, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_library_page_provider(zarn_core* core, int32_t n) ZARN_NOEXCEPT;

/* ---- Library snapshot (the handle takes no context and no lock) ---- */

/* A copy of every song as ready-made texts; null for a null context or when
 * a text cannot be formed. Free with zarn_library_snapshot_free. */
ZARN_CORE_API zarn_library_snapshot* zarn_core_library_snapshot(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_library_snapshot_count(const zarn_library_snapshot* snapshot) ZARN_NOEXCEPT;
/* Texts of row n, valid until the snapshot is freed; "" for a null snapshot
 * or n out of range. Display texts have separators and control characters
 * as spaces and broken UTF-8 repaired; CSV texts are also guarded against
 * spreadsheet formulas and quoted when needed. */
ZARN_CORE_API const char* zarn_library_snapshot_path(const zarn_library_snapshot* snapshot, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_library_snapshot_artist(const zarn_library_snapshot* snapshot,
                                                       int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_library_snapshot_title(const zarn_library_snapshot* snapshot, int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_library_snapshot_display_path(const zarn_library_snapshot* snapshot,
                                                             int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_library_snapshot_display_cdg_path(const zarn_library_snapshot* snapshot,
                                                                 int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_library_snapshot_csv_path(const zarn_library_snapshot* snapshot,
                                                         int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_library_snapshot_csv_file_name(const zarn_library_snapshot* snapshot,
                                                              int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_library_snapshot_csv_artist(const zarn_library_snapshot* snapshot,
                                                           int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_library_snapshot_csv_title(const zarn_library_snapshot* snapshot,
                                                          int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_library_snapshot_csv_format(const zarn_library_snapshot* snapshot,
                                                           int32_t n) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_library_snapshot_csv_cdg_path(const zarn_library_snapshot* snapshot,
                                                             int32_t n) ZARN_NOEXCEPT;
/* Null does nothing. */
ZARN_CORE_API void zarn_library_snapshot_free(zarn_library_snapshot* snapshot) ZARN_NOEXCEPT;

/* ---- Index generation import ---- */

/* What one import tells its own caller, whatever other threads do to the
 * context's last error meanwhile. */
typedef struct zarn_index_import_outcome {
    int32_t succeeded;   /* 1 when the library was replaced, else 0 */
    uint32_t song_count; /* songs in the library after a success */
    char message[96];    /* the failure message, "" on success */
} zarn_index_import_outcome;

/* Replaces the whole library by the tracks of the index generation in
 * `directory` (manifest.json and tracks.tsv). Songs of known paths keep
 * their ids; queue, current performance and history are reconciled.
 * Returns the song count after a success, 0 on failure with the last error
 * naming it and the import rejections recorded. An empty table also returns
 * 0, with an empty last error; use the outcome form to tell them apart.
 * The context stays usable while the files are read: its lock is taken only
 * to install the result or record a failure. 0 at once for a null context
 * or directory. */
ZARN_CORE_API uint32_t zarn_core_import_index_generation(zarn_core* core, const char* directory) ZARN_NOEXCEPT;
/* `keep_going` (may be null) is asked before each track table line and
 * twice before installing; 0 cancels the import. */
ZARN_CORE_API uint32_t zarn_core_import_index_generation_cancellable(zarn_core* core, const char* directory,
                                                                     int (*keep_going)(void* user),
                                                                     void* user) ZARN_NOEXCEPT;
/* The cancellable import that also fills `outcome` (may be null). */
ZARN_CORE_API uint32_t zarn_core_import_index_generation_outcome(zarn_core* core, const char* directory,
                                                                 int (*keep_going)(void* user), void* user,
                                                                 zarn_index_import_outcome* outcome) ZARN_NOEXCEPT;

/* The boundary rejection report of the last index import as one line of
 * JSON; "{}" for a null context. */
ZARN_CORE_API const char* zarn_core_import_rejections_json(zarn_core* core) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
