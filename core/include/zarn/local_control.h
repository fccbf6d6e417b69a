/* Local control channel: the checks made on what a local client sends.
 *
 * A client writes one command, either a plain line ending in LF or a
 * length-framed payload ("ZARN-DATA ", 1 to 10 decimal digits, LF, then
 * exactly that many bytes). These entries find where the command lies,
 * match the client's token against the channel's (in constant time) and
 * read the requested answer format. None allocates or keeps a pointer;
 * all are stateless and thread-safe. Texts are UTF-16 views: a 2-byte
 * aligned pointer and a count of code units. */
#ifndef ZARN_LOCAL_CONTROL_H
#define ZARN_LOCAL_CONTROL_H

#include <stdbool.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

enum {
    ZARN_FRAME_INCOMPLETE = 0,   /* wait for more bytes */
    ZARN_FRAME_COMPLETE = 1,     /* the command is at offset, length */
    ZARN_FRAME_TOO_LARGE = 2,    /* the buffer is larger than the maximum */
    ZARN_FRAME_BAD_HEADER = 3,   /* bad frame header or length */
    ZARN_FRAME_TRAILING_DATA = 4 /* bytes after a framed payload */
};

typedef struct DataFrameVerdict {
    uint32_t kind;   /* ZARN_FRAME_* */
    uint32_t framed; /* 1 when the buffer starts with a recognised frame header */
    uint64_t offset; /* kind 1: where the command or payload starts */
    uint64_t length; /* kind 1: its length in bytes */
} DataFrameVerdict;

/* Finds the command in a receive buffer of at most `maximum` bytes. False,
 * with nothing written, for a malformed view or a missing, misaligned or
 * overlapping slot; otherwise true with the verdict written. */
ZARN_CORE_API bool zarn_lib_data_frame_parse(const char* buffer, uint64_t length, uint64_t maximum,
                                             DataFrameVerdict* verdict) ZARN_NOEXCEPT;

/* True only when the presented token is not empty and equals the expected
 * one unit for unit (compared in constant time for tokens of one length);
 * the command cut to its first min(capacity, count) units is then cleaned
 * (control units out when well-formed, Unicode white space trimmed) into
 * `output`, which must have room for that many units and overlap no input,
 * and its count goes to `written`. False, with nothing written, otherwise. */
ZARN_CORE_API bool zarn_lib_local_command_parse(const char16_t* presented, uint64_t presentedCount,
                                                const char16_t* expected, uint64_t expectedCount,
                                                const char16_t* command, uint64_t commandCount,
                                                uint64_t capacity, char16_t* output, uint64_t outputRoom,
                                                uint64_t* written) ZARN_NOEXCEPT;

enum { ZARN_RESPONSE_JSON = 0, ZARN_RESPONSE_GCF = 1, ZARN_RESPONSE_AUTO = 2 };

/* 0 for exactly "json", 1 for "gcf", 2 for "auto"; -1 for anything else,
 * including other letter cases, spaces and malformed views. */
ZARN_CORE_API int32_t zarn_lib_response_format_parse(const char16_t* text, uint64_t count) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
