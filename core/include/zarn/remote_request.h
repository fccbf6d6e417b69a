/* Remote request projection: the texts of a guest's song request, cleaned
 * and bounded for the request list and the operator's screen.
 *
 * Every text is cut to its limit, loses its control units (when it is
 * well-formed UTF-16) and its surrounding Unicode white space; labels are
 * filled in so that none is blank. Stateless and reentrant. The projection
 * is owned by the returned handle: free it with zarn_lib_remote_request_free. */
#ifndef ZARN_REMOTE_REQUEST_H
#define ZARN_REMOTE_REQUEST_H

#include <stdint.h>

#include "zarn/export.h"
#include "zarn/text_view.h"

ZARN_EXTERN_C_BEGIN

typedef struct RemoteRequestTexts {
    Utf16View singer;
    Utf16View requestedBy;
    Utf16View requester; /* the name the server holds for the client */
    Utf16View tag;
    Utf16View title;
    Utf16View song;
    Utf16View query;
    Utf16View pathStem;  /* file name of "path" without folder and extension */
    Utf16View artist;
    Utf16View path;
} RemoteRequestTexts;

typedef struct RemoteRequestProjection {
    Utf16View singerLabel;
    Utf16View requesterLabel;
    Utf16View tag;
    Utf16View titleLabel;
    Utf16View artist;
    Utf16View path;
    Utf16View requestText;
    Utf16View requester;
} RemoteRequestProjection;

typedef struct zarn_remote_request zarn_remote_request;

/* Projects the texts into `projection` (views valid until the handle is
 * freed). Null, with nothing written, when a record pointer is null,
 * misaligned or wrapping, the records overlap, or a view is malformed or
 * overlaps the output record. */
ZARN_CORE_API zarn_remote_request* zarn_lib_remote_request_project(const RemoteRequestTexts* texts, int32_t songId,
                                                                   RemoteRequestProjection* projection) ZARN_NOEXCEPT;

/* Releases a projection; null is ignored. */
ZARN_CORE_API void zarn_lib_remote_request_free(zarn_remote_request* request) ZARN_NOEXCEPT;

/* x truncated toward zero; 0 for NaN, infinities, negatives and 2^64 or more. */
ZARN_CORE_API uint64_t zarn_lib_double_to_unsigned_or_zero(double x) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
