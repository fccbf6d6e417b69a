/* Lyrics: line-timed LRC text parsed into cues and metadata tags, and cues
 * and tags formatted back into LRC text.
 *
 * Thread-safe and stateless. Answers through a tagsmith_result_fn (see
 * zarn/tagsmith_api.h) with an empty output. */
#ifndef ZARN_TAGSMITH_LYRICS_H
#define ZARN_TAGSMITH_LYRICS_H

#include "zarn/tagsmith_api.h"

TAGSMITH_EXTERN_C_BEGIN

/* Takes {"action":"parse","text":...} or {"action":"format","cues":[...],
 * "metadata":[...]} as JSON or generic GCF (at most 2 MiB). The report is
 * the parse result, {"ok":true,"text":...} for a format, or
 * {"ok":false,"error":...}. Does nothing when result is null. */
TAGSMITH_API void tagsmith_lrc_process(const uint8_t* request, size_t request_length, tagsmith_result_fn result,
                                       void* context) TAGSMITH_NOEXCEPT;

TAGSMITH_EXTERN_C_END

#endif
