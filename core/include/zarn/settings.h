/* Settings values and single-line texts.
 *
 * The arithmetic entries take and return plain numbers and never fail: a
 * value that is not a number takes the fallback the caller names. The text
 * entries rewrite a caller buffer in place, never make it longer, and
 * return the new length; UINT64_MAX (written -1 below) means the view was
 * refused and nothing was written. All entries are stateless and safe on
 * any thread; none keeps a pointer after it returns. */
#ifndef ZARN_SETTINGS_H
#define ZARN_SETTINGS_H

#include <stdbool.h>
#include <stdint.h>

#include "zarn/admission.h"
#include "zarn/byte_view.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* ---- Numbers ---- */

/* Below min becomes min; then above max becomes max. */
ZARN_CORE_API int32_t zarn_lib_int_clamp(int32_t value, int32_t min, int32_t max) ZARN_NOEXCEPT;

/* A finite value limited to [min, max]; anything else the fallback, unclamped. */
ZARN_CORE_API double zarn_lib_real_clamp(double value, double min, double max,
                                         double fallback) ZARN_NOEXCEPT;

/* Non-finite: the fallback. Otherwise rounded half away from zero, limited to
 * [min, max] and saturated to the signed 32-bit range. */
ZARN_CORE_API int32_t zarn_lib_round_clamp(double value, int32_t fallback, int32_t min,
                                           int32_t max) ZARN_NOEXCEPT;

/* (value - low) / (high - low) limited to [0, 1]; 0 when that is not a number. */
ZARN_CORE_API double zarn_lib_unit_position(double value, double low, double high) ZARN_NOEXCEPT;

/* True when bits 0, 1 and 2 of `conditions` are set, the three times are
 * finite and, with L = lead limited to [leadMin, leadMax] times 1000,
 * 0 < L < duration, position < duration and position >= duration - L. */
ZARN_CORE_API bool zarn_lib_time_window_test(uint32_t conditions, double position, double duration,
                                             double lead, double leadMin,
                                             double leadMax) ZARN_NOEXCEPT;

enum {
    ZARN_EQUALIZER_GAIN_DB = 0,          /* a: dB, limited to [-12, 12] */
    ZARN_EQUALIZER_GAIN_TO_SLIDER = 1,   /* a: dB, to a slider position in [0, 1] */
    ZARN_EQUALIZER_SLIDER_TO_GAIN = 2,   /* a: slider position, to dB */
    ZARN_EQUALIZER_SAMPLE_RATE = 3,      /* a: rate in Hz, 44100 when unusable */
    ZARN_EQUALIZER_FILTER_FREQUENCY = 4, /* a: Hz, b: rate; upper bound 0.45 x rate */
    ZARN_EQUALIZER_SHELF_FREQUENCY = 5   /* as 4 with 0.46 x rate */
};

/* One of the modes above; any other mode gives 0. */
ZARN_CORE_API double zarn_lib_equalizer_gain(uint32_t mode, double a, double b) ZARN_NOEXCEPT;

/* Writes 1 into *isMember when the text equals one of the words byte for
 * byte, else 0. Reason 1 (actual = the word count) for a count of 2^59 or
 * more, a missing flag or a null array with a count; reason 1 (actual = the
 * length) for a malformed text view or word view. */
ZARN_CORE_API AdmissionResult zarn_lib_word_list_member(const char* text, uint64_t length,
                                                        const ZarnByteView* words, uint64_t count,
                                                        uint32_t* isMember) ZARN_NOEXCEPT;

/* ---- Single-line texts ---- */

/* U+2028, U+2029 and the C1 controls (C2 80..C2 9F) each become one space. */
ZARN_CORE_API uint64_t zarn_lib_normalize_line_separators(char* buffer, uint64_t length) ZARN_NOEXCEPT;

/* Valid UTF-8 stays as it is; a broken sequence becomes one space, and a
 * sequence cut off by the end of the buffer ends the text with one space. */
ZARN_CORE_API uint64_t zarn_lib_repair_utf8(char* buffer, uint64_t length) ZARN_NOEXCEPT;

/* The length of the longest valid UTF-8 prefix of at most `limit` bytes
 * (the length itself when it is within the limit). */
ZARN_CORE_API uint64_t zarn_lib_truncate_utf8(const char* text, uint64_t length,
                                              uint64_t limit) ZARN_NOEXCEPT;

/* The byte length of the first `count` characters (the length when the
 * text has no more); a character starts at any byte outside 80..BF. */
ZARN_CORE_API uint64_t zarn_lib_utf8_char_offset(const char* text, uint64_t length,
                                                 uint64_t count) ZARN_NOEXCEPT;

/* 1 when one of the words occurs in the text (case-sensitive; an empty
 * word always does), 0 when none does, 2 when a view is refused. */
ZARN_CORE_API int zarn_lib_text_contains_any(const char* text, uint64_t length,
                                             const ZarnByteView* words,
                                             uint64_t count) ZARN_NOEXCEPT;

enum {
    ZARN_REWRITE_CONTROL_CHARACTERS = 11, /* 00..20 and 7F become spaces */
    ZARN_REWRITE_SPACE_RUNS = 19          /* each run of spaces becomes one */
};

/* Rewrites the buffer in place in one of the two modes and writes the new
 * length. Reason 1 (actual = length) for a malformed buffer or a missing
 * slot, reason 10 (actual = mode) for any other mode. */
ZARN_CORE_API AdmissionResult zarn_lib_boundary_rewrite(uint32_t mode, char* buffer, uint64_t length,
                                                        uint64_t* newLength) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
