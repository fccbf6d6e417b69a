/* The seven basic fields of the leading ID3v2 tag of an MP3 file (title,
 * artist, album, year, track, genre, comment) and its karaoke provider
 * code, read and edited in memory.
 *
 * Thread-safe and stateless. Nothing here touches a file: the host writes
 * the new tag followed by the old file's bytes from "audioOffset" on. */
#ifndef ZARN_TAGSMITH_METADATA_H
#define ZARN_TAGSMITH_METADATA_H

#include "zarn/tagsmith_api.h"

TAGSMITH_EXTERN_C_BEGIN

/* Called once per call (never when null), on the calling thread, before
 * the entry returns: the compact JSON result document, then the byte span
 * (the whole new tag after an edit, else empty: null, 0), then the context.
 * Both buffers are valid only during the call. */
typedef void (*tagsmith_metadata_result_fn)(const char* document, size_t document_length, const uint8_t* bytes,
                                            size_t bytes_length, void* context);

/* tag: the file's first bytes holding at least its whole leading tag
 * (at most 16 MiB + 10 bytes; a span without a tag is a file without one).
 * edits: null with length 0 to read only, else an object of basic field
 * texts in JSON or generic GCF, at most 512 KiB; an empty text removes the
 * field. The document is {"ok":true,"loaded","audioOffset","fields",
 * "ruzazidProvider","ruzazidProviderPresent"} describing the tag as read,
 * or {"ok":false,"error":text}. */
TAGSMITH_API void tagsmith_metadata_process(const uint8_t* tag, size_t tag_length, const uint8_t* edits,
                                            size_t edits_length, tagsmith_metadata_result_fn result,
                                            void* context) TAGSMITH_NOEXCEPT;

TAGSMITH_EXTERN_C_END

#endif
