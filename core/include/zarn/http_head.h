/* HTTP/1.x request head admission for the built-in servers.
 *
 * A server hands its whole receive buffer to zarn_lib_http_request_admit on
 * every read. The entry decides in one linear pass whether the buffer holds
 * exactly one complete request, needs more bytes, or must be answered with
 * 400, 413 or 414, and where the method, the target and the body lie. It is
 * strict: one request per buffer, a fixed Content-Length body only, no
 * chunked transfer. Stateless and thread-safe; it allocates nothing. */
#ifndef ZARN_HTTP_HEAD_H
#define ZARN_HTTP_HEAD_H

#include <stdint.h>

#include "zarn/admission.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

enum {
    ZARN_HTTP_INCOMPLETE = 0, /* wait for more bytes */
    ZARN_HTTP_COMPLETE = 1    /* exactly one request; other statuses are 400, 413, 414 */
};

enum {
    ZARN_HTTP_DETAIL_REQUEST_TOO_LARGE = 1, /* 413: buffer, or head plus body, too long */
    ZARN_HTTP_DETAIL_BODY_TOO_LARGE = 2,    /* 413: declared body too long */
    ZARN_HTTP_DETAIL_CONTENT_LENGTH = 3,    /* 400: bad or conflicting Content-Length */
    ZARN_HTTP_DETAIL_REQUEST_LINE = 4,      /* 400: malformed request line */
    ZARN_HTTP_DETAIL_HEADERS = 5            /* 400: bad header, Transfer-Encoding, or stray bytes */
};

typedef struct HttpAdmission {
    uint32_t status;        /* 0, 1, 400, 413 or 414 */
    uint32_t detail;        /* ZARN_HTTP_DETAIL_*; 0 for 0, 1 and 414 */
    uint64_t bufferLength;  /* status 1: head end + 4 + body length */
    uint64_t headEnd;       /* status 1: offset of the blank line's CR LF CR LF */
    uint64_t methodLength;  /* status 1: the method starts at offset 0 */
    uint64_t targetStart;   /* status 1: method length + 1 */
    uint64_t targetLength;  /* status 1 */
} HttpAdmission;

/* Judges `buffer` against the three maxima (UINT64_MAX means no limit) and
 * writes the verdict into `outcome`. Reason 1 (actual = the buffer length,
 * or 0 when the slot overlaps the buffer) for a malformed view or a missing,
 * misaligned, wrapping or overlapping slot, which is then left untouched;
 * every other call is accepted and the verdict is in the outcome. */
ZARN_CORE_API AdmissionResult zarn_lib_http_request_admit(const char* buffer, uint64_t length,
                                                          uint64_t maxRequestSize, uint64_t maxBodySize,
                                                          uint64_t maxTargetSize,
                                                          HttpAdmission* outcome) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
