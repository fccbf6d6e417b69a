/* Lyric companion keys.
 *
 * Two files belong to the same song when the stems of their names (the name
 * without folder and last extension) have the same companion key: the
 * stem folded with the core's pinned Unicode 17.0 folding, so that letter
 * case and precomposed versus decomposed spellings do not count while
 * everything else (accents, spaces, punctuation, further dots) does. Keys
 * are compared byte for byte. Index manifests name this key rule as their
 * companion policy, ZARN_COMPANION_POLICY.
 *
 * Thread-safe; handles are independent of each other. */
#ifndef ZARN_UNICODE_FOLD_H
#define ZARN_UNICODE_FOLD_H

#include <stdint.h>

#include "zarn/export.h"

#define ZARN_COMPANION_POLICY "unicode17-nfd-simple-unique-v1"

ZARN_EXTERN_C_BEGIN

/* Owns one companion key; release it with zarn_lib_companion_key_free. */
typedef struct zarn_companion_key zarn_companion_key;

/* Folds the stem bytes `name` (any bytes: those outside well-formed UTF-8
 * stay as they are) into a key. On success `slot` (two 64-bit words, 8-byte
 * aligned) receives the key's first byte address and its length; the bytes
 * stay valid until the handle is released, and for length 0 the address
 * must not be read. Returns null and writes nothing for a malformed view,
 * a missing, misaligned or wrapping slot, a slot overlapping the name, or
 * an internal fault. */
ZARN_CORE_API zarn_companion_key* zarn_lib_companion_key(const char* name, uint64_t length,
                                                         uint64_t* slot) ZARN_NOEXCEPT;

/* Releases a key handle; null is ignored. */
ZARN_CORE_API void zarn_lib_companion_key_free(zarn_companion_key* key) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
