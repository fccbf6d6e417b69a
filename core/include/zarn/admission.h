/* Checked library entries: the shared result record and conventions.
 *
 * Every checked entry of the core library takes byte views (pointer plus
 * length in bytes) and numbers, checks each view and output slot before it
 * reads or writes, then checks fixed bounds, then the content. It answers
 * with an AdmissionResult: reason 0 when the input was accepted, otherwise
 * one of the reasons below with the position and the bound that was missed.
 *
 * A view is well-formed when its length, read as a signed 64-bit number, is
 * not negative, its pointer is not null unless the length is 0, and pointer
 * plus length does not wrap. A view of length 0 is never read.
 *
 * Entries are stateless and callable from any thread. No entry keeps a
 * pointer to caller memory after it returns, and none lets an internal fault
 * unwind into the caller. */
#ifndef ZARN_ADMISSION_H
#define ZARN_ADMISSION_H

#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

typedef struct AdmissionResult {
    uint32_t reason;   /* 0 accepted, else a ZARN_REASON_* code */
    uint64_t offset;   /* where the fault was found, 0 when none is named */
    uint64_t expected; /* the bound or required value that was missed */
    uint64_t actual;   /* the value found */
} AdmissionResult;

enum {
    ZARN_REASON_ACCEPTED = 0,
    ZARN_REASON_INVALID_VIEW = 1,     /* a view or slot broke the contract */
    ZARN_REASON_EMPTY = 2,            /* nothing where something is required */
    ZARN_REASON_INVALID_START = 3,    /* the first byte cannot start the value */
    ZARN_REASON_TRAILING_DATA = 4,    /* a valid prefix ended early */
    ZARN_REASON_OUT_OF_RANGE = 5,     /* a number does not fit */
    ZARN_REASON_SIZE_LIMIT = 6,       /* a size is outside its bound */
    ZARN_REASON_FIELD_COUNT = 7,      /* too many or too few fields */
    ZARN_REASON_OUTPUT_TOO_SMALL = 8, /* an output does not have the size needed */
    ZARN_REASON_COUNT_LIMIT = 9,      /* too many items */
    ZARN_REASON_INVALID_CONTENT = 10  /* the bytes are not acceptable */
};

/* Checks a command, operation or parameter text: accepted when it is empty
 * or at most `limit` bytes with no NUL byte. Reason 1 for a malformed view,
 * 6 (expected = limit, actual = length) when too long, 10 with the NUL's
 * offset. An empty text passes: callers that need a name test for that. */
ZARN_CORE_API AdmissionResult zarn_lib_command_text_check(const char* text, uint64_t length,
                                                          uint64_t limit) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
