/* ID3 tags: the leading ID3v2 header probes, its version conversion and
 * legacy review, and the ID3v1 tail at the end of a file.
 *
 * Thread-safe and stateless. The probes take no callback; the other entries
 * answer through a tagsmith_result_fn (see zarn/tagsmith_api.h). Nothing
 * here writes to a file or to the caller's buffers. */
#ifndef ZARN_TAGSMITH_ID3_H
#define ZARN_TAGSMITH_ID3_H

#include "zarn/tagsmith_api.h"

TAGSMITH_EXTERN_C_BEGIN

/* The length of the ID3v2.3/2.4 tag (header included) that the first bytes
 * of a file announce: 0 when they hold no tag, -1 for a null pointer, more
 * than 10 bytes, or a header the strict rules refuse (any header flag,
 * another version, a tag above 16 MiB). */
TAGSMITH_API int64_t tagsmith_id3_tag_size(const uint8_t* data, size_t length) TAGSMITH_NOEXCEPT;

/* Like tagsmith_id3_tag_size under the legacy rules: also ID3v2.2 and the
 * unsynchronisation, extended-header, experimental and footer flags; the
 * length includes an ID3v2.4 footer. */
TAGSMITH_API int64_t tagsmith_id3_header_info(const uint8_t* data, size_t length) TAGSMITH_NOEXCEPT;

/* Inspects an ID3v1 tail (the last bytes of a file, at most 128; null only
 * with length 0) or, with a plan document (JSON or generic GCF, at most
 * 512 KiB), plans to preserve, remove or rewrite it. The report is the
 * inspection or the plan result; the output is the tail the file should end
 * with (empty for a removal or a plan that is not ready). */
TAGSMITH_API void tagsmith_id3v1_process(const uint8_t* tail, size_t tail_length, const uint8_t* plan,
                                         size_t plan_length, tagsmith_result_fn result,
                                         void* context) TAGSMITH_NOEXCEPT;

/* Applies the edit members of a request (JSON or generic GCF, at most
 * 32 MiB) to a leading ID3v2.3/2.4 tag (at most 16 MiB + 10 bytes) and plans
 * its conversion to the version and encoding of the request's "__id3"
 * options. The report is the conversion plan; the output is the converted
 * tag, empty until every frame is decided. */
TAGSMITH_API void tagsmith_compat_process(const uint8_t* tag, size_t tag_length, const uint8_t* request,
                                          size_t request_length, tagsmith_result_fn result,
                                          void* context) TAGSMITH_NOEXCEPT;

/* Decides the ID3v1 tail (at most 128 bytes; null only with length 0) when
 * the leading tag is saved with the request's pending edits: the "__id3v1"
 * plan keeps, drops or rewrites it, a rewrite taking its fields from the
 * edited leading tag. The output is the tail the file should end with. */
TAGSMITH_API void tagsmith_secondary_review(const uint8_t* tag, size_t tag_length, const uint8_t* tail,
                                            size_t tail_length, const uint8_t* request, size_t request_length,
                                            tagsmith_result_fn result, void* context) TAGSMITH_NOEXCEPT;

/* Reviews a leading tag the ordinary reader refuses (ID3v2.2, unsynchronised,
 * extended header, footer, grouped or length-indicated frames; at most
 * 16 MiB + 20 bytes). Without a request (null, length 0) the report is the
 * read-only review; with one it is the normalisation plan and the output
 * the normalised tag, with the private archive of the source on request. */
TAGSMITH_API void tagsmith_legacy_review(const uint8_t* tag, size_t tag_length, const uint8_t* request,
                                         size_t request_length, tagsmith_result_fn result,
                                         void* context) TAGSMITH_NOEXCEPT;

TAGSMITH_EXTERN_C_END

#endif
