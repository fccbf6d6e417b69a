/* Index generation track tables: the header line, the fields of one row
 * and the field escapes, as the index writer stores them in tracks.tsv.
 *
 * Rows are UTF-8 lines without their line end; fields are separated by one
 * tab. Inside a field a backslash escapes itself, "n", "r" and "t"; any
 * other backslash pair and a final lone backslash stay as they are.
 * Stateless; safe on any thread. */
#ifndef ZARN_GENERATION_H
#define ZARN_GENERATION_H

#include <stdint.h>

#include "zarn/admission.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* One field of a row: offset from the row's start and length in bytes. */
typedef struct ZarnFieldRange {
    uint64_t offset;
    uint64_t length;
} ZarnFieldRange;

/* Accepts exactly the six-column or the older five-column header line and
 * writes 6 or 5 to `columns`. Reason 10 for any other line (no trimming, no
 * case folding, a carriage return is not stripped), 6 above 1 MiB, 1 for a
 * missing slot or a null line with a length. */
ZARN_CORE_API AdmissionResult zarn_lib_tracks_header(const char* line, uint64_t length,
                                                     uint64_t* columns) ZARN_NOEXCEPT;

/* Splits a row into 5 or 6 fields and writes six ranges (an absent sixth
 * as 0, 0) and the count. The ordinal field must be the decimal row index
 * (reason 10, expected: the index, actual: the number or UINT64_MAX when it
 * does not parse); media_rel must not be empty (reason 2). Reason 7 for too
 * few or too many fields, 6 for a row over 1 MiB or a field over 32768
 * bytes, 9 for a row index of 500000 or more, 8 for fewer than 6 slots. */
ZARN_CORE_API AdmissionResult zarn_lib_track_fields(const char* row, uint64_t length, uint64_t rowIndex,
                                                    ZarnFieldRange* ranges, uint64_t capacity,
                                                    uint64_t* count) ZARN_NOEXCEPT;

/* Undoes a field's escapes. With a null buffer and capacity 0 it only
 * measures; the decoded length is never above the stored one. Reason 8
 * (expected: the decoded length) for a short buffer, leaving the length
 * slot alone; 10 for bytes that are not UTF-8 or hold a NUL; 6 above 32768
 * bytes; 1 for a broken or overlapping view or slot. */
ZARN_CORE_API AdmissionResult zarn_lib_generation_field_decode(const char* field, uint64_t length, char* out,
                                                               uint64_t capacity,
                                                               uint64_t* decodedLength) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
