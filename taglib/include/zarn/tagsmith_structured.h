/* Structured documents: converting a JSON or generic GCF document into
 * JSON, GCF or whichever of the two is shorter.
 *
 * Thread-safe and stateless. The converted bytes are handed to the output
 * callback and are valid only during that call. */
#ifndef ZARN_TAGSMITH_STRUCTURED_H
#define ZARN_TAGSMITH_STRUCTURED_H

#include <stdbool.h>

#include "zarn/tagsmith_api.h"

TAGSMITH_EXTERN_C_BEGIN

enum {
    TAGSMITH_FORMAT_JSON = 0, /* compact JSON */
    TAGSMITH_FORMAT_GCF = 1,  /* generic GCF; refused when it would not read back equal */
    TAGSMITH_FORMAT_AUTO = 2  /* GCF when it reads back equal and is strictly shorter, else JSON */
};

/* Decodes input (1 byte to 64 MiB of JSON, or text beginning "GCF" after
 * white space) and hands the document in the chosen format to output,
 * once. Returns true exactly when output was called; false, calling
 * nothing, for a null output or input, a length of 0 or above 64 MiB, an
 * undecodable input, a failed conversion or an internal fault. */
TAGSMITH_API bool tagsmith_structured_convert(const uint8_t* input, size_t input_length,
                                              uint32_t format, tagsmith_output_fn output,
                                              void* context) TAGSMITH_NOEXCEPT;

TAGSMITH_EXTERN_C_END

#endif
