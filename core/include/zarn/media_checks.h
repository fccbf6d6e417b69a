/* Single-file media checks: the media kind of a file, its CDG companion, a
 * karaoke ZIP's inspection and an UltraStar song's preparation, each over a
 * path. They read files and folders and change nothing.
 *
 * Paths are UTF-8 bytes (no NUL needed). `cancel(context)` answering
 * non-zero stops the work; a null callback never cancels. Texts reach the
 * caller through `text(bytes, length, context)`, called at most once and
 * valid only during that call. Stateless; callable from any thread. */
#ifndef ZARN_MEDIA_CHECKS_H
#define ZARN_MEDIA_CHECKS_H

#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

typedef int (*zarn_cancel_fn)(void* context);
typedef void (*zarn_text_fn)(const char* bytes, uint64_t length, void* context);

/* One row of the media kind table. */
enum { ZARN_MEDIA_AUDIO = 0, ZARN_MEDIA_VIDEO = 1, ZARN_MEDIA_KARAOKE_ZIP = 2, ZARN_MEDIA_ULTRASTAR = 3 };
enum { ZARN_MEDIA_PLAIN = 0, ZARN_MEDIA_ZIP_INSPECTION = 1, ZARN_MEDIA_ULTRASTAR_PREPARATION = 2 };
enum {
    ZARN_LYRICS_FROM_COMPANION = 0,
    ZARN_LYRICS_FROM_COMPANION_OR_TAGS = 1,
    ZARN_LYRICS_FROM_SONG_TEXT = 2,
    ZARN_LYRICS_NONE = 3
};
typedef struct ZarnMediaKindRow {
    char extension[8];    /* lower case, no dot, NUL-terminated */
    uint32_t mediaClass;  /* ZARN_MEDIA_AUDIO ... */
    uint32_t handling;    /* ZARN_MEDIA_PLAIN ... */
    uint32_t cdgCarrier;  /* 1 when a companion CDG file is expected beside it */
    uint32_t lyricSource; /* ZARN_LYRICS_FROM_* */
} ZarnMediaKindRow;

/* The row of the path's extension; without a known extension, the mp4 or
 * mp3 row when the content of a regular file (links not followed) says so.
 * 1 and `row` filled, else 0. */
ZARN_CORE_API int32_t zarn_lib_media_kind_of_file(const char* path, uint64_t pathLength,
                                                  ZarnMediaKindRow* row) ZARN_NOEXCEPT;

/* Outcomes of the companion search. */
enum { ZARN_CDG_NONE = 0, ZARN_CDG_FOUND = 1, ZARN_CDG_AMBIGUOUS = 2, ZARN_CDG_FAILED = 3 };
/* Lists the media file's folder once (at most 10,000 entries). The found
 * companion's path goes to `text`. Failed also for a cancellation, a folder
 * that cannot be listed and a malformed view. */
ZARN_CORE_API uint32_t zarn_lib_cdg_companion_find(const char* mediaPath, uint64_t pathLength, zarn_cancel_fn cancel,
                                                   void* cancelContext, zarn_text_fn text,
                                                   void* textContext) ZARN_NOEXCEPT;

/* Opens the file as a binary stream and inspects it as a karaoke ZIP within
 * the playback limits. 1 when it passes; 0 with the refusal message
 * ("ZIP inspection cancelled" when cancelled) given to `text`. */
ZARN_CORE_API int32_t zarn_lib_zip_inspect_file(const char* path, uint64_t pathLength, zarn_cancel_fn cancel,
                                                void* cancelContext, zarn_text_fn text,
                                                void* textContext) ZARN_NOEXCEPT;

/* Prepares an UltraStar song text: 1 with the resolved audio file's path
 * given to `text`; 0 with the refusal message ("UltraStar preparation
 * cancelled" when cancelled). */
ZARN_CORE_API int32_t zarn_lib_ultrastar_prepare_file(const char* path, uint64_t pathLength, zarn_cancel_fn cancel,
                                                      void* cancelContext, zarn_text_fn text,
                                                      void* textContext) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
