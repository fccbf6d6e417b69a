/* Lyric parsing: every supported lyric format becomes one timeline.
 *
 * zarn_lib_lyrics_parse reads LRC, enhanced LRC, SRT, WebVTT and UltraStar
 * texts, or the segments of an ID3 SYLT frame, and answers with an owned
 * result plus an output record of views into it. The views stay valid until
 * the result is released with zarn_lib_lyrics_free. Times are signed 64-bit
 * milliseconds on the media clock.
 *
 * Both entries are stateless and may run on several threads at once on
 * different inputs; a result may be released on any thread. No entry keeps a
 * pointer to caller memory after it returns, and none lets an internal fault
 * unwind into the caller. */
#ifndef ZARN_LYRICS_H
#define ZARN_LYRICS_H

#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* Parser kinds. */
enum {
    ZARN_LYRICS_LRC = 0,           /* "lrc-line" */
    ZARN_LYRICS_LRC_WORDS = 1,     /* "lrc-angle-word" */
    ZARN_LYRICS_SRT = 2,           /* "srt-plain" */
    ZARN_LYRICS_WEBVTT = 3,        /* "webvtt-cue-inline" */
    ZARN_LYRICS_ULTRASTAR = 4,     /* "ultrastar-legacy", "ultrastar-v1", "ultrastar-v2" */
    ZARN_LYRICS_SYLT = 5           /* "id3-sylt-milliseconds" */
};

/* An absent end time, and an absent pitch. */
#define ZARN_LYRICS_NO_TIME INT64_MIN
#define ZARN_LYRICS_NO_PITCH INT32_MIN

/* One timed text of an ID3 SYLT frame (UTF-8, no NUL). */
typedef struct SyltSegment {
    uint32_t time; /* milliseconds */
    const char* text;
    uint64_t length;
} SyltSegment;

/* A text view; any pointer may come with length 0. */
typedef struct LyricView {
    const char* data;
    uint64_t length;
} LyricView;

typedef struct LyricHeaderPair {
    LyricView key;
    LyricView value;
} LyricHeaderPair;

typedef struct LyricLineView {
    int64_t start;
    int64_t end; /* ZARN_LYRICS_NO_TIME when absent */
    LyricView text;
    LyricView voice;
    uint64_t firstWord; /* index into LyricOutput.words */
    uint64_t wordCount;
} LyricLineView;

typedef struct LyricWordView {
    int64_t start;
    int64_t end; /* ZARN_LYRICS_NO_TIME when absent */
    LyricView text;
    int32_t pitch;     /* ZARN_LYRICS_NO_PITCH when absent */
    uint32_t noteType; /* UltraStar note character, 0 otherwise */
} LyricWordView;

typedef struct LyricOutput {
    LyricView profile;
    LyricView audio; /* UltraStar audio reference, empty otherwise */
    LyricView error; /* empty on success; static text on failure */
    int64_t offset;  /* LRC offset tag */
    int64_t start;   /* UltraStar playback start */
    int64_t end;     /* UltraStar playback end, ZARN_LYRICS_NO_TIME when absent */
    const LyricHeaderPair* headers; /* ascending key order */
    uint64_t headerCount;
    const LyricLineView* lines; /* ascending by start */
    uint64_t lineCount;
    const LyricWordView* words; /* all lines' words, one line after the other */
    uint64_t wordCount;
    const LyricView* notices;
    uint64_t noticeCount;
} LyricOutput;

typedef struct zarn_lyrics_result zarn_lyrics_result;

/* Parses the text (kinds 0 to 4) or the segments (kind 5, which also reads
 * the timestamp format and content type). Returns a result on success with
 * `output` describing it; null on failure with output->error holding the
 * message. A null, misaligned or wrapping output record, or an input view
 * that is malformed or overlaps the output record, gives null with nothing
 * written. */
ZARN_CORE_API zarn_lyrics_result* zarn_lib_lyrics_parse(uint32_t kind, const char* text,
                                                        uint64_t length,
                                                        const SyltSegment* segments,
                                                        uint64_t segmentCount,
                                                        uint32_t timestampFormat,
                                                        uint32_t contentType,
                                                        LyricOutput* output) ZARN_NOEXCEPT;

/* Releases a result; null does nothing. Its views are invalid afterwards. */
ZARN_CORE_API void zarn_lib_lyrics_free(zarn_lyrics_result* result) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
