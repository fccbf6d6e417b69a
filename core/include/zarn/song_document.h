/* Song sidecar documents: the small JSON file beside a karaoke media file
 * that carries the song's artist and title as the library knows them, its
 * media path, the venue's favourite mark and the file pair's health.
 *
 * The parse entry returns a handle that owns the bytes its views point
 * into; the views stay valid until zarn_lib_song_document_free. Stateless
 * otherwise; safe on any thread. */
#ifndef ZARN_SONG_DOCUMENT_H
#define ZARN_SONG_DOCUMENT_H

#include <stdint.h>

#include "zarn/byte_view.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

enum {
    ZARN_SONG_DOCUMENT_FILE_PAIR_HEALTH_BAD = 1u << 0,
    ZARN_SONG_DOCUMENT_VENUE_FAVORITE = 1u << 1,
    ZARN_SONG_DOCUMENT_HAS_TEXT = 1u << 2
};

typedef struct ZarnSongDocument {
    ZarnByteView artist;
    ZarnByteView songTitle;
    ZarnByteView mediaPath;
    uint32_t flags; /* ZARN_SONG_DOCUMENT_* bits; all others zero */
} ZarnSongDocument;

typedef struct zarn_song_document zarn_song_document;

/* Reads a sidecar text for the media file `expectedPath`. A text that is
 * not one JSON object reads as a document with no members; one whose
 * "mediaPath" names another file reads as the empty document. Returns null
 * (writing nothing) when the text is over 1 MiB, a view is malformed, or
 * `out` is null, misaligned or overlaps an input. */
ZARN_CORE_API zarn_song_document* zarn_lib_song_document_parse(const char* document, uint64_t documentLength,
                                                               const char* expectedPath, uint64_t expectedLength,
                                                               ZarnSongDocument* out) ZARN_NOEXCEPT;

/* Frees a parse result; null is ignored. */
ZARN_CORE_API void zarn_lib_song_document_free(zarn_song_document* document) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
