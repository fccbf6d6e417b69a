/* The lyric timeline handle: timed lyrics parsed from LRC, enhanced LRC,
 * SubRip, WebVTT, UltraStar or untimed ID3 text, or from ID3 SYLT segments,
 * read line by line and word by word.
 *
 * No context and no lock. A timeline never changes once returned, so any
 * number of threads may read it. Text pointers point into the timeline and
 * stay valid until zarn_lyric_timeline_free. */
#ifndef ZARN_LYRIC_TIMELINE_H
#define ZARN_LYRIC_TIMELINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

typedef struct zarn_lyric_timeline zarn_lyric_timeline;

/* Profiles of zarn_lyric_timeline_parse. */
enum {
    ZARN_LYRIC_PROFILE_LRC = 1,          /* "lrc-line" */
    ZARN_LYRIC_PROFILE_LRC_WORDS = 2,    /* "lrc-angle-word" */
    ZARN_LYRIC_PROFILE_SRT = 3,          /* "srt-plain" */
    ZARN_LYRIC_PROFILE_WEBVTT = 4,       /* "webvtt-cue-inline" */
    ZARN_LYRIC_PROFILE_ULTRASTAR = 5,    /* "ultrastar-legacy", "ultrastar-v1", "ultrastar-v2" */
    ZARN_LYRIC_PROFILE_UNTIMED = 6       /* "id3-uslt-untimed" */
};

typedef struct zarn_sylt_segment {
    int32_t timeMs;
    const char* text; /* UTF-8; may be null only when length is 0 */
    size_t length;
} zarn_sylt_segment;

typedef struct zarn_lyric_line_view {
    int64_t startMs;
    int64_t endMs; /* 0 when the line has no end */
    bool hasEnd;
    const char* text;
    const char* voice; /* "" when the format has none */
    uint32_t wordCount;
} zarn_lyric_line_view;

typedef struct zarn_lyric_word_view {
    int64_t startMs;
    int64_t endMs; /* 0 when none */
    bool hasEnd;
    const char* text;
    int32_t pitch; /* 0 when none */
    bool hasPitch;
    uint8_t kind; /* the parser's kind of word or note */
} zarn_lyric_word_view;

/* Parses up to 262,144 bytes of UTF-8 without NUL in one of the profiles.
 * Always returns a timeline (null only when it cannot be allocated); when
 * parsing failed its error says why and it holds no lines. */
ZARN_CORE_API zarn_lyric_timeline* zarn_lyric_timeline_parse(int32_t profile, const char* data,
                                                             size_t size) ZARN_NOEXCEPT;
/* 1 to 4096 SYLT segments with at most 65,536 text bytes together; only
 * timestamp format 2 (milliseconds) with content type 1 (lyrics) and times
 * that never decrease are accepted. */
ZARN_CORE_API zarn_lyric_timeline* zarn_lyric_timeline_parse_sylt(const zarn_sylt_segment* segments, int32_t count,
                                                                  int32_t timestampFormat,
                                                                  int32_t contentType) ZARN_NOEXCEPT;
/* Null is ignored. */
ZARN_CORE_API void zarn_lyric_timeline_free(zarn_lyric_timeline* timeline) ZARN_NOEXCEPT;

/* 1 when the timeline exists and parsed without error. */
ZARN_CORE_API int zarn_lyric_timeline_ok(const zarn_lyric_timeline* timeline) ZARN_NOEXCEPT;
/* "" after success; "Lyric handle unavailable" for null. */
ZARN_CORE_API const char* zarn_lyric_timeline_error(const zarn_lyric_timeline* timeline) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_lyric_timeline_profile(const zarn_lyric_timeline* timeline) ZARN_NOEXCEPT;
ZARN_CORE_API int64_t zarn_lyric_timeline_line_count(const zarn_lyric_timeline* timeline) ZARN_NOEXCEPT;
/* 1 and *out filled; 0 for null arguments or a position out of range. */
ZARN_CORE_API int zarn_lyric_timeline_line(const zarn_lyric_timeline* timeline, int32_t n,
                                           zarn_lyric_line_view* out) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_lyric_timeline_word(const zarn_lyric_timeline* timeline, int32_t n, int32_t w,
                                           zarn_lyric_word_view* out) ZARN_NOEXCEPT;
/* UltraStar playback start in ms; 0 otherwise. */
ZARN_CORE_API int64_t zarn_lyric_timeline_start_ms(const zarn_lyric_timeline* timeline) ZARN_NOEXCEPT;
/* 1 and *out = the UltraStar playback end when there is one; else 0 and
 * *out unchanged. */
ZARN_CORE_API int zarn_lyric_timeline_end_ms(const zarn_lyric_timeline* timeline, int64_t* out) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
