/* Record admission: checks made before the core keeps a record that came
 * from outside (a karaoke ZIP song, an entry of a restored event, a decoded
 * audio buffer, a performance's partner list), and small arithmetic the
 * core uses for safe sizing.
 *
 * All entries are pure, stateless and callable from any thread. The
 * archive, partner and arithmetic entries answer plain values and record
 * nothing; see zarn/admission.h for the result record of the others. */
#ifndef ZARN_RECORD_ADMISSION_H
#define ZARN_RECORD_ADMISSION_H

#include <stdbool.h>
#include <stdint.h>

#include "zarn/admission.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* ---- Archive members ---- */

/* One member of a karaoke pair; member 0 is the audio, member 1 the graphics.
 * CRC-32 and size arrive as whole numbers in doubles (as JSON gives them). */
typedef struct ZarnArchiveMemberDescription {
    const char* name;
    uint64_t nameLength;
    double crc32;
    double size;
    int32_t described; /* non-zero when CRC-32 and size are known */
} ZarnArchiveMemberDescription;

enum {
    ZARN_ARCHIVE_LIBRARY_ZIP = 0,  /* a karaoke ZIP song of the library */
    ZARN_ARCHIVE_RESTORED_PAIR = 1, /* the members of a restored event entry */
    ZARN_ARCHIVE_PLAYABLE_PAIR = 2  /* described, non-empty UTF-8 members within playback limits */
};

/* True only when every rule of the kind holds for the path and the two
 * members at `members` (8-byte aligned); `wellFormed` must be 1. */
ZARN_CORE_API bool zarn_lib_archive_record_admit(const char* path, uint64_t pathLength,
                                                 const ZarnArchiveMemberDescription* members, int32_t kind,
                                                 int32_t wellFormed) ZARN_NOEXCEPT;

/* ---- Decoded audio ---- */

/* Frames for `milliseconds` at `rate` Hz, rounded half away from zero and
 * clamped to minimum..maximum. Reason 1 for a bad slot; 10 for a rate that
 * is not positive and finite, a negative or non-finite duration, or
 * maximum < minimum. */
ZARN_CORE_API AdmissionResult zarn_lib_audio_frame_count(double rate, double milliseconds, uint64_t minimum,
                                                         uint64_t maximum, uint64_t* count) ZARN_NOEXCEPT;

typedef struct PcmGeometry {
    uint64_t sampleRate;     /* Hz, 8000 to 384000 */
    uint64_t channels;       /* 1 to 16 */
    uint64_t bytesPerSample; /* 1 to 8 */
    uint64_t frameCount;     /* at most 2^32 - 1 */
    uint64_t byteCount;      /* channels x bytes per sample x frames */
    uint64_t queuedBytes;    /* queue mode: bytes already queued */
    uint64_t queuedDuration; /* queue mode: microseconds already queued */
    uint64_t queuedBuffers;  /* queue mode: buffers already queued */
    uint64_t bufferDuration; /* queue mode: microseconds of this buffer */
    uint32_t mode;           /* 0 one buffer, 1 a buffer to append to a bounded queue */
    uint32_t reserved;       /* must be 0 */
} PcmGeometry;

/* Reason 1 for a bad pointer; 10 for a format outside the ranges above, a
 * mode above 1 or a reserved field; 5 when the byte count is not a whole
 * number of frames; in queue mode 9 for an empty buffer, 256 or more queued
 * buffers, more than 16 MiB or more than 2 s queued. */
ZARN_CORE_API AdmissionResult zarn_lib_pcm_geometry_admit(const PcmGeometry* geometry) ZARN_NOEXCEPT;

/* ---- Performance partners ---- */

enum {
    ZARN_PARTNER_SINGER_EXISTS = 1, /* the id names an existing singer */
    ZARN_PARTNER_OWN_NAME = 2       /* the slot has a name text of its own */
};

typedef struct ZarnPartnerSlot {
    int32_t singerId; /* 0 empty, -1 a named guest, else a singer */
    uint32_t flags;
    uint64_t singerNameLength;
    uint64_t ownNameLength;
} ZarnPartnerSlot;

/* True when up to 4 slots pass the rules of kind 0 to 3 for `performer`;
 * true for no slots, false for a bad view, more than 4 slots or kind > 3. */
ZARN_CORE_API bool zarn_lib_partner_slots_admit(int32_t performer, const ZarnPartnerSlot* slots, uint64_t count,
                                                uint32_t kind, uint64_t nameLimit) ZARN_NOEXCEPT;

/* ---- Arithmetic ---- */

/* a + b x c, or 2^64 - 1 when the product or the sum overflows. */
ZARN_CORE_API uint64_t zarn_lib_mul_add_saturating(uint64_t a, uint64_t b, uint64_t c) ZARN_NOEXCEPT;
/* True when b > 134217728 and a > 1. */
ZARN_CORE_API bool zarn_lib_is_large_multi(uint64_t a, uint64_t b) ZARN_NOEXCEPT;
/* 1 for 0, else min(n, 512). */
ZARN_CORE_API uint64_t zarn_lib_clamp_workers(uint64_t n) ZARN_NOEXCEPT;
/* True when both are at most 65536. */
ZARN_CORE_API bool zarn_lib_both_within_64k(uint64_t a, uint64_t b) ZARN_NOEXCEPT;
/* How an embedded lyric record may be used: 4 read-only, 8 kind 2, 1 not
 * kind 1; for kind 1: 5 timestamp format 1, 1 or 7 for format 2 (content
 * type 1 or other), else 6. */
ZARN_CORE_API uint32_t zarn_lib_embedded_lyric_verdict(uint32_t kind, uint32_t readOnly, uint32_t timestampFormat,
                                                       uint32_t contentType) ZARN_NOEXCEPT;
ZARN_CORE_API uint64_t zarn_lib_max(uint64_t a, uint64_t b) ZARN_NOEXCEPT;
/* a + 1, or 2^64 - 1 when a already is. */
ZARN_CORE_API uint64_t zarn_lib_increment_saturating(uint64_t a) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
