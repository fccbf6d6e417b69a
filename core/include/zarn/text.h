/* CSV fields and ASCII lower-casing.
 *
 * Two field encodings: the general one (quoted only when the field holds a
 * line feed, carriage return, double quote or comma) and the ad delivery
 * one (always quoted). A field that a spreadsheet would run as a formula is
 * defused with a leading apostrophe. Sizes and lengths are 64-bit; the
 * value UINT64_MAX (written -1 below) means the call was refused and
 * nothing was written. Stateless; safe on any thread. */
#ifndef ZARN_TEXT_H
#define ZARN_TEXT_H

#include <stdbool.h>
#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* The size of the field under the general encoding, or -1. */
ZARN_CORE_API uint64_t zarn_lib_csv_quoted_size(const char* text, uint64_t length) ZARN_NOEXCEPT;

/* Writes the field under the general encoding and returns its size; -1
 * when the capacity is too small, or non-zero with no buffer, or the
 * buffer overlaps the text. */
ZARN_CORE_API uint64_t zarn_lib_csv_quote(const char* text, uint64_t length, char* out,
                                          uint64_t capacity) ZARN_NOEXCEPT;

/* 1 when the first byte that is not a space is +, -, = or @; 0 when not
 * (an empty or all-space text included); 2 when the view is refused. */
ZARN_CORE_API int zarn_lib_csv_formula_guard(const char* text, uint64_t length) ZARN_NOEXCEPT;

/* With no buffer and capacity 0: the size of the ad delivery field. With a
 * buffer: writes the field and returns its size. -1 when refused. */
ZARN_CORE_API uint64_t zarn_lib_csv_encode_ad_field(const char* text, uint64_t length, char* out,
                                                    uint64_t capacity) ZARN_NOEXCEPT;

/* A to Z become a to z in place; false (nothing changed) for a malformed view. */
ZARN_CORE_API bool zarn_lib_ascii_lowercase(char* text, uint64_t length) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
