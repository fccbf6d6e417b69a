/* Exported reports in generic GCF: a JSON document (or a complete generic
 * GCF snapshot) converted by the tag library's structured writer.
 *
 * Stateless; safe on any thread. */
#ifndef ZARN_STRUCTURED_EXPORT_H
#define ZARN_STRUCTURED_EXPORT_H

#include <stdbool.h>
#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* Receives the GCF text; the bytes are valid only during the call. */
typedef void (*zarn_gcf_result_fn)(const uint8_t* text, uint64_t length, void* context);

/* Converts 1 byte to 64 MiB of input to generic GCF that reads back to the
 * same value, and hands the UTF-8 text to result once. Returns true exactly
 * when result was called; false, calling nothing, for a null result or
 * input, a length of 0 or above 64 MiB, an input that does not decode, a
 * value whose GCF form is over 64 MiB or would not read back equal. */
ZARN_CORE_API bool zarn_lib_structured_to_gcf(const uint8_t* input, uint64_t length, zarn_gcf_result_fn result,
                                              void* context) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
