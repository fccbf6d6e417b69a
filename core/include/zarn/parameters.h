/* Parameter texts and text codecs.
 *
 * Core operations take their parameters as text; these checked entries
 * parse booleans, unsigned numbers and real-number texts, escape and
 * unescape texts for one-line fields and JSON string bodies, and check
 * texts before they are kept. All are stateless and thread-safe; none
 * writes a value or output byte when it refuses. See zarn/admission.h for
 * views, slots and reasons. */
#ifndef ZARN_PARAMETERS_H
#define ZARN_PARAMETERS_H

#include <stdbool.h>
#include <stdint.h>

#include "zarn/admission.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* Exactly "1", "yes" or "true" (true) or "0", "no" or "false" (false), lower
 * case, nothing around it; anything else is reason 10, actual = length. */
ZARN_CORE_API AdmissionResult zarn_lib_parse_bool_parameter(const char* text, uint64_t length,
                                                            bool* value) ZARN_NOEXCEPT;

/* Decimal digits only (leading zeros allowed) up to 2^64 - 1. Reason 2 when
 * empty, 3 when the first byte is not a digit, 4 at a later non-digit, 5 at
 * the digit that overflows. */
ZARN_CORE_API AdmissionResult zarn_lib_parse_unsigned_parameter(const char* text, uint64_t length,
                                                                uint64_t* value) ZARN_NOEXCEPT;

/* Judges a real-number conversion already made by the caller: the whole
 * text must be consumed and the value finite. */
ZARN_CORE_API AdmissionResult zarn_lib_number_text_check(uint64_t length, uint64_t consumed,
                                                         double value) ZARN_NOEXCEPT;

enum {
    ZARN_TEXT_CODEC_ESCAPE_LINE = 0, /* TAB, LF, CR and backslash escaped */
    ZARN_TEXT_CODEC_UNESCAPE = 1,    /* the inverse of mode 0 */
    ZARN_TEXT_CODEC_ESCAPE_JSON = 2  /* a JSON string body */
};

/* Converts `source` in one of the three modes. With no destination and a
 * destination length of 0 it only writes the output length to `written`
 * (a sizing call); otherwise the destination must hold at least that many
 * bytes (reason 8, expected = needed) and must not overlap the source. */
ZARN_CORE_API AdmissionResult zarn_lib_text_codec(const char* source, uint64_t sourceLength,
                                                  uint32_t mode, char* destination,
                                                  uint64_t destinationLength,
                                                  uint64_t* written) ZARN_NOEXCEPT;

/* 0 when the text is 1 to 65536 bytes of valid UTF-8 without NUL, else 1. */
ZARN_CORE_API int zarn_lib_untimed_lyrics_check(const char* text, uint64_t length) ZARN_NOEXCEPT;

/* True for an empty view or a well-formed view of valid UTF-8 (no overlong
 * forms, no surrogates, nothing above U+10FFFF). */
ZARN_CORE_API bool zarn_lib_utf8_check(const char* text, uint64_t length) ZARN_NOEXCEPT;

/* Small range checks of the ZIP inspection and the core's sizing. */
ZARN_CORE_API bool zarn_lib_zip_size_out_of_range(uint64_t n) ZARN_NOEXCEPT;  /* n < 22 or n > 512 MiB */
ZARN_CORE_API bool zarn_lib_span_below_12(uint64_t a, uint64_t b) ZARN_NOEXCEPT; /* b < a or b - a < 12 */
ZARN_CORE_API bool zarn_lib_span_below(uint64_t a, uint64_t b, uint64_t c) ZARN_NOEXCEPT; /* b < a or b - a < c */
ZARN_CORE_API bool zarn_lib_above_8mib(uint64_t n) ZARN_NOEXCEPT;             /* n > 8 MiB */
ZARN_CORE_API uint64_t zarn_lib_add_saturating(uint64_t a, uint64_t b) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
