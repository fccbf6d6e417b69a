/* Whole media files: inspection and edits of their metadata through a
 * stream that the host lends, and a staged edit of a file on disk.
 *
 * The library never opens a host's file for tagsmith_media_process: it
 * reads, writes, seeks, measures, truncates and flushes only through the
 * tagsmith_stream_fn, on the calling thread, and never after the entry
 * returns. Answers come through a tagsmith_result_fn (see
 * zarn/tagsmith_api.h) as one compact JSON document that carries "ok";
 * the output bytes are always empty here. Calls on different threads with
 * different streams are independent. */
#ifndef ZARN_TAGSMITH_MEDIA_H
#define ZARN_TAGSMITH_MEDIA_H

#include "zarn/tagsmith_api.h"

TAGSMITH_EXTERN_C_BEGIN

/* The host's stream. Operations: 0 read (buffer, capacity in length), 1
 * write (buffer, count), 2 seek (offset; origin in length: 0 start, 1 end,
 * 2 current), 3 length, 4 set length (new length in offset), 5 flush. Any
 * negative answer is a failure or a cancellation and ends the request. */
typedef int64_t (*tagsmith_stream_fn)(void* context, uint32_t operation, int64_t offset, uint8_t* buffer,
                                      uint64_t length);

/* Inspects the file behind the stream or, with an edit document (JSON or
 * generic GCF, at most 32 MiB; null for inspection only), edits it in place
 * and answers the file's state after the write. Without a document nothing
 * is ever written. Does nothing when a callback is null.
 *
 * An edit in place can leave a partly rewritten stream when it fails or is
 * cancelled half way: hosts editing a user's file should use
 * tagsmith_media_edit_file, or hand over a staging copy themselves. */
TAGSMITH_API void tagsmith_media_process(tagsmith_stream_fn stream, void* stream_context, const uint8_t* request,
                                         uint64_t request_length, tagsmith_result_fn result,
                                         void* result_context) TAGSMITH_NOEXCEPT;

/* tagsmith_media_process on a file named by a UTF-8 path (path_length
 * bytes). Without a request the file is only read. With one, the edit runs
 * on a staging copy in the same folder; the copy replaces the original
 * (flushed, renamed over it, folder flushed) only when the edit succeeded
 * and the copy reads back to the very document the edit answered. On any
 * failure, or when *cancel (may be null) becomes non-zero during the edit,
 * the staging copy is deleted and the original is left as it was. A path
 * that names a symbolic link is refused. */
TAGSMITH_API void tagsmith_media_edit_file(const char* path, size_t path_length, const uint8_t* request,
                                           uint64_t request_length, const int* cancel, tagsmith_result_fn result,
                                           void* result_context) TAGSMITH_NOEXCEPT;

TAGSMITH_EXTERN_C_END

#endif
