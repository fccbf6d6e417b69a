/* Saved lyric records: the check settings persistence makes before it
 * imports the "lyrics/records" group or stores one record. The entry reads
 * only a fixed summary of each record that the caller computes from its
 * JSON object. Stateless and reentrant; it allocates nothing. */
#ifndef ZARN_LYRIC_RECORDS_H
#define ZARN_LYRIC_RECORDS_H

#include <stdbool.h>
#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

enum {
    ZARN_LYRIC_RECORD_KIND_STRING = 1u << 0,
    ZARN_LYRIC_RECORD_LANGUAGE_STRING = 1u << 1,
    ZARN_LYRIC_RECORD_DESCRIPTION_STRING = 1u << 2
};

typedef struct LyricRecordSummary {
    const char* key;  uint64_t keyLength;  /* UTF-8 */
    const char* kind; uint64_t kindLength; /* the text of "kind" */
    uint64_t languageLength;               /* "language" in UTF-16 code units */
    uint64_t compactSize;                  /* the record as compact JSON, bytes */
    uint32_t memberCount;
    uint32_t stringMembers;                /* ZARN_LYRIC_RECORD_*_STRING */
} LyricRecordSummary;

/* True when every record passes: well-formed views; with `keyTest`, a key
 * of 64 lower-case hex digits; exactly the three string members; kind
 * "plain" or "synchronized"; a non-empty language; at most 8192 bytes of
 * compact JSON. False for more than 4096 records or a bad array pointer. */
ZARN_CORE_API bool zarn_lib_lyric_record_summary_check(const LyricRecordSummary* records, uint64_t count,
                                                       bool keyTest) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
