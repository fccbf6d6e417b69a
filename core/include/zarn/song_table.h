/* The library's songs copied in one step under the context lock into one
 * compact table (id, title, artist, media path, format, CDG path), for
 * work that reads the whole library on another thread without the context.
 * The table takes no lock; any thread may read it; free it once. */
#ifndef ZARN_SONG_TABLE_H
#define ZARN_SONG_TABLE_H

#include <stdint.h>

#include "zarn/core.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

typedef struct zarn_song_table zarn_song_table;

typedef struct ZarnSongTableRow {
    int32_t id;
    const char* title;   /* UTF-8, NUL-terminated, valid until the table is freed */
    const char* artist;
    const char* path;
    const char* format;
    const char* cdgPath; /* "" when none */
} ZarnSongTableRow;

/* Null for a null context or when the copy cannot be made. */
ZARN_CORE_API zarn_song_table* zarn_core_capture_song_table(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_song_table_count(const zarn_song_table* table) ZARN_NOEXCEPT;
/* 1 and `row` filled; 0 for null arguments or n out of range. */
ZARN_CORE_API int zarn_song_table_row(const zarn_song_table* table, int32_t n, ZarnSongTableRow* row) ZARN_NOEXCEPT;
/* Null is ignored. */
ZARN_CORE_API void zarn_song_table_free(zarn_song_table* table) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
