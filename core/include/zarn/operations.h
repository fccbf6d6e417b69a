/* Named operations on a core context.
 *
 * A host runs one of the core's named operations ("add_singer", "state",
 * ...) with text parameters and reads the answer: an HTTP-like status code,
 * a one-line message and a one-line JSON body. The sequence on one thread:
 *   zarn_core_clear_api_parameters(core);
 *   zarn_core_set_api_parameter(core, "name", "Ada");
 *   zarn_core_api_execute(core, "add_singer");
 *   zarn_core_api_status_code(core); zarn_core_api_json(core);
 *
 * Parameters and results are kept per calling thread and per context, so
 * two threads that share a context never see each other's. Every entry
 * locks the context. Texts returned live in the thread's result buffer
 * (see zarn/core.h). Every JSON body is valid UTF-8. */
#ifndef ZARN_OPERATIONS_H
#define ZARN_OPERATIONS_H

#include <stdint.h>

#include "zarn/core.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* Sets one parameter of this thread's batch for the context (a present key
 * is overwritten). Keys hold 1 to 128 bytes, values at most 32,768 (null is
 * empty). A refusal stores "API parameter key is too large" or "API
 * parameter value is too large" as the last error and marks the batch
 * rejected until it is cleared. Null context, null or empty key: nothing. */
ZARN_CORE_API void zarn_core_set_api_parameter(zarn_core* core, const char* key, const char* value) ZARN_NOEXCEPT;

/* Empties this thread's batch for the context and forgets its refusal. */
ZARN_CORE_API void zarn_core_clear_api_parameters(zarn_core* core) ZARN_NOEXCEPT;

/* Runs the named operation with this thread's batch (which stays set for
 * later calls) and stores its answer for the reads below. 1 when the answer
 * is "ok", else 0. Null context, null or empty name: 0, nothing stored. */
ZARN_CORE_API int zarn_core_api_execute(zarn_core* core, const char* operation) ZARN_NOEXCEPT;

/* The stored answer of this thread's last zarn_core_api_execute on the
 * context: 200, "" and "" before any. Null context: 500, "Invalid Zarn
 * core" and its error JSON. */
ZARN_CORE_API int32_t zarn_core_api_status_code(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_api_message(zarn_core* core) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_core_api_json(zarn_core* core) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
