/* The karaoke provider code that a media file carries in its own tags:
 * the ID3v2 user text frame "RUZAZID_PROVIDER", or the custom field of
 * that name (in MP4 also "----:com.apple.iTunes:RUZAZID_PROVIDER") that
 * the tag library's media inspection reports.
 *
 * Keeps no state; calls on different threads are independent. In
 * libzarn_core; static users link zarn_core_store_entries. */
#ifndef ZARN_MEDIA_PROVIDER_H
#define ZARN_MEDIA_PROVIDER_H

#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* path: as in zarn/index_maintenance.h. output: capacity bytes, at least 4.
 * 1: the upper-case code and a NUL were written. 0: no code (no provider
 * key, or the file is missing, unreadable, truncated or of an unsupported
 * kind). -1: a provider key that is unusable or repeated, or refused
 * arguments. Unless output is null or capacity below 4, output holds the
 * empty text on every answer but 1. */
ZARN_CORE_API int32_t zarn_lib_media_provider_code(const char* path, char* output,
                                                   uint64_t capacity) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
