/* Bounded JSON: one member of a small JSON document, and string decoding.
 *
 * A document is at most 1 MiB (1048576 bytes) of UTF-8 holding exactly one
 * object, optionally surrounded by JSON white space (space, tab, line feed,
 * carriage return). The grammar is strict RFC 8259; values nest at most 32
 * deep below the top-level object. Nothing is allocated: a token is a byte
 * range of the caller's document. Stateless; safe on any thread. */
#ifndef ZARN_JSON_H
#define ZARN_JSON_H

#include <stdint.h>

#include "zarn/admission.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* Finds the top-level member `name` (compared with the member names after
 * their escapes are decoded; the last of repeated names wins) and writes
 * its value's token: the range from the value's first byte to its last.
 * Reason 2 when the document is valid but has no such member at the top
 * level; 1 for a missing slot or a malformed view; 6 for a document or
 * name over 1 MiB or nesting deeper than 32 (expected 32, actual the
 * depth); 10 for bytes that are not UTF-8 or not JSON (offset: where
 * reading stopped); 4 for bytes after the object. Slots are written only
 * on acceptance. */
ZARN_CORE_API AdmissionResult zarn_lib_json_scan(const char* document, uint64_t documentLength,
                                                 const char* name, uint64_t nameLength,
                                                 uint64_t* tokenOffset, uint64_t* tokenLength) ZARN_NOEXCEPT;

/* Decodes a string token (quotes included) into UTF-8 bytes, no
 * terminator. With a null buffer and capacity 0 it only measures. Reason 8
 * (expected: the decoded length, actual: the capacity) when the buffer is
 * too small; 10 when the token is not one valid string (offset: where
 * decoding stopped); 4 for bytes after the closing quote; 1 for a missing
 * length slot, a capacity without a buffer or a buffer overlapping the
 * token; 6 for a token over 1 MiB. */
ZARN_CORE_API AdmissionResult zarn_lib_json_decode_string(const char* token, uint64_t tokenLength, char* out,
                                                          uint64_t capacity,
                                                          uint64_t* decodedLength) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
