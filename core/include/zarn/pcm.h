/* PCM sample conversion and small numeric entries for audio analysis, the
 * disk probe, the media folder scan and the updater. Plain numbers in and
 * out; only the conversion reads and writes buffers. Stateless; safe on
 * any thread. */
#ifndef ZARN_PCM_H
#define ZARN_PCM_H

#include <stdbool.h>
#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* Converts `sampleCount` integer samples (1 byte unsigned, 2 or 4 bytes
 * signed little-endian) to floats in [-1, 1). Returns 1, or 0 with nothing
 * written when the geometry is wrong (source bytes not exactly samples x
 * width), the destination is not 4-byte aligned, a range is null, wraps or
 * the two ranges overlap. */
ZARN_CORE_API int zarn_lib_pcm_convert_float(const void* source, uint64_t sourceBytes, uint32_t bytesPerSample,
                                             float* destination, uint64_t sampleCount) ZARN_NOEXCEPT;

/* Rounded half away from zero; 0 for a value that is not finite or not
 * above zero; 2^64 - 1 for values of 2^64 or more. */
ZARN_CORE_API uint64_t zarn_lib_round_unsigned(double value) ZARN_NOEXCEPT;

/* count / (milliseconds / 1000), or 0 unless milliseconds is above 0. */
ZARN_CORE_API double zarn_lib_bytes_per_second(uint64_t count, double milliseconds) ZARN_NOEXCEPT;

/* 1 when value > valueLimit; else 0 when count < countLimit; else 3. */
ZARN_CORE_API uint32_t zarn_lib_scan_limit_status(uint64_t value, uint64_t valueLimit, uint64_t count,
                                                  uint64_t countLimit) ZARN_NOEXCEPT;

ZARN_CORE_API bool zarn_lib_below_limit(uint64_t count, uint64_t limit) ZARN_NOEXCEPT;

/* Why an update cannot install now, from the condition bits: bit 0 -> 1
 * (closing), bit 1 -> 2 (no session writer), bit 2 -> 3 (protected saved
 * session), bit 3 or 4 -> 4 (session operation), bit 8 -> 6 (recording),
 * bit 5, 6 or 7 -> 5 (playback); the first that holds, in this order; 0
 * when none does. */
ZARN_CORE_API int32_t zarn_lib_install_block_reason(int32_t conditions) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
