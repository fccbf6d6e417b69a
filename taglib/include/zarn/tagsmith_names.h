/* File names: a name built from a file-name format and a song's metadata
 * fields, or a new name from the current one and smart rename rules.
 *
 * Thread-safe and stateless. Answers through a tagsmith_result_fn (see
 * zarn/tagsmith_api.h) with an empty output. */
#ifndef ZARN_TAGSMITH_NAMES_H
#define ZARN_TAGSMITH_NAMES_H

#include "zarn/tagsmith_api.h"

TAGSMITH_EXTERN_C_BEGIN

/* Takes {"template":...,"extension":...,"fields":{...}}, or {"action":
 * "smart","name":...,"rules":{...},"fields":{...},"index":n}, as JSON or
 * generic GCF (at most 512 KiB). The report is {"ok":true,"filename":...}
 * or {"ok":false,"error":...}. Does nothing when result is null. */
TAGSMITH_API void tagsmith_filename_process(const uint8_t* request, uint64_t request_length,
                                            tagsmith_result_fn result, void* context) TAGSMITH_NOEXCEPT;

TAGSMITH_EXTERN_C_END

#endif
