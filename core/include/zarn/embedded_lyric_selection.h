/* Which lyric record of a media file's ID3 tag to use: the one the operator
 * chose by its identity, or without a choice the only record of the
 * preferred kind (synchronised when the file has one, else plain).
 *
 * Pure and stateless; callable from any thread. */
#ifndef ZARN_EMBEDDED_LYRIC_SELECTION_H
#define ZARN_EMBEDDED_LYRIC_SELECTION_H

#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* Kind codes of an identity. */
enum { ZARN_EMBEDDED_LYRIC_PLAIN = 0, ZARN_EMBEDDED_LYRIC_SYNCHRONIZED = 1, ZARN_EMBEDDED_LYRIC_OTHER = 2 };

/* Outcomes of the selection. */
enum {
    ZARN_EMBEDDED_LYRIC_NOTHING = 0,
    ZARN_EMBEDDED_LYRIC_USABLE = 1,
    ZARN_EMBEDDED_LYRIC_MISSING = 2,       /* a choice is present and no record matches it */
    ZARN_EMBEDDED_LYRIC_AMBIGUOUS = 3,
    ZARN_EMBEDDED_LYRIC_PROTECTED = 4,     /* read-only record */
    ZARN_EMBEDDED_LYRIC_MPEG_FRAMES = 5,   /* timestamp format 1 */
    ZARN_EMBEDDED_LYRIC_TIMESTAMP_FORMAT = 6,
    ZARN_EMBEDDED_LYRIC_CONTENT_TYPE = 7,
    ZARN_EMBEDDED_LYRIC_UNSUPPORTED_KIND = 8,
    ZARN_EMBEDDED_LYRIC_OVER_LIMIT = 9     /* more than 64 records, or a text over 65536 bytes */
};

typedef struct ZarnEmbeddedLyricIdentity {
    uint32_t kind;
    uint32_t readOnly; /* non-zero for a protected record */
    const char* language;
    uint64_t languageLength;
    const char* description;
    uint64_t descriptionLength;
    int32_t timestampFormat;
    int32_t contentType;
} ZarnEmbeddedLyricIdentity;

/* `choice` is null when no choice is stored; only its kind, language and
 * description are read. Writes the chosen record's index to `index` (0
 * unless exactly one record was chosen; may be null). A malformed view
 * answers ZARN_EMBEDDED_LYRIC_OVER_LIMIT. */
ZARN_CORE_API uint32_t zarn_lib_embedded_lyric_select(const ZarnEmbeddedLyricIdentity* records, uint64_t count,
                                                      const ZarnEmbeddedLyricIdentity* choice,
                                                      uint64_t* index) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
