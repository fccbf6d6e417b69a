/* Chapters of a leading ID3v2 tag: dry runs of a chapter edit and review
 * of a chapter repair, answered through a tagsmith_result_fn (see
 * zarn/tagsmith_api.h) with an empty output. The edits themselves go
 * through tagsmith_rich_process ("__chapters", "__chapterRepair").
 *
 * Thread-safe and stateless; nothing is written anywhere. A null result
 * does nothing. */
#ifndef ZARN_TAGSMITH_CHAPTERS_H
#define ZARN_TAGSMITH_CHAPTERS_H

#include "zarn/tagsmith_api.h"

TAGSMITH_EXTERN_C_BEGIN

/* request: {"version":3|4,"source":[inspected chapter records],
 * "writable":bool,"records":[the edited list]} (JSON or generic GCF, at
 * most 48 MiB). The report is {"ok":true} when the edited list would be
 * accepted as "__chapters", else {"ok":false,"error":text}. */
TAGSMITH_API void tagsmith_chapters_validate(const uint8_t* request, size_t request_length, tagsmith_result_fn result,
                                             void* context) TAGSMITH_NOEXCEPT;

/* request: {"source":[inspected chapter records],"remove":[source
 * ordinals],"rebuildContents":bool} (JSON or generic GCF, at most 48 MiB).
 * The report is {"records":[target],"removed":[...],"rebuildContents":bool,
 * "ok":true}, the repair an approved "__chapterRepair" would make, or
 * {"ok":false,"error":text}. */
TAGSMITH_API void tagsmith_chapter_repair_review(const uint8_t* request, size_t request_length,
                                                 tagsmith_result_fn result, void* context) TAGSMITH_NOEXCEPT;

TAGSMITH_EXTERN_C_END

#endif
