/* Rich metadata of a leading ID3v2 tag held in memory: inspection of the
 * whole field model (summary fields with all their values, custom fields,
 * pictures, raw frames, lyric and chapter records, warnings) and edits of
 * it, answered through a tagsmith_result_fn (see zarn/tagsmith_api.h).
 *
 * Thread-safe and stateless. The library never writes files or the
 * caller's buffers: reading the tag out of the file and writing the new
 * tag back are the host's work. */
#ifndef ZARN_TAGSMITH_RICH_H
#define ZARN_TAGSMITH_RICH_H

#include "zarn/tagsmith_api.h"

TAGSMITH_EXTERN_C_BEGIN

/* tag: a leading ID3v2.3/2.4 tag (header included, at most 16 MiB + 10
 * bytes) or bytes that hold no tag; never null. request: an edit document
 * (JSON, or generic GCF; at most 32 MiB), or null with length 0 to inspect.
 * The report is the inspection snapshot of the tag as it was; after an
 * edit the output holds the complete new tag. A refusal delivers
 * {"ok":false,"error":text} and no output. A null result does nothing. */
TAGSMITH_API void tagsmith_rich_process(const uint8_t* tag, uint64_t tag_length, const uint8_t* request,
                                        uint64_t request_length, tagsmith_result_fn result,
                                        void* context) TAGSMITH_NOEXCEPT;

/* Dry run of a lyric edit: request {"version":3|4,"source":[inspected
 * lyric records],"limited":bool,"records":[the edited list]} (JSON or
 * generic GCF, at most 32 MiB). The report is {"ok":true} when the edited
 * list would be accepted as "__lyrics", else {"ok":false,"error":text}; no
 * output. A null result does nothing. */
TAGSMITH_API void tagsmith_lyrics_validate(const uint8_t* request, size_t request_length, tagsmith_result_fn result,
                                           void* context) TAGSMITH_NOEXCEPT;

TAGSMITH_EXTERN_C_END

#endif
