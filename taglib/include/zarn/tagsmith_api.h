/* The calling convention of every tag-library entry.
 *
 * TAGSMITH_API marks the C entries; the shared tagsmith exports those and
 * nothing else. Request-taking entries answer through a tagsmith_result_fn:
 * it is called exactly once, synchronously on the calling thread, before
 * the entry returns, and not at all when the callback pointer is null. The
 * report is compact UTF-8 JSON ({"ok":false,"error":text} on refusal); the
 * output carries byte results (tag or tail bytes) and is empty (null, 0)
 * otherwise. Both buffers belong to the library and are valid only during
 * the call: copy what you keep. Entries keep no state between calls and may
 * run on several threads at once. */
#ifndef ZARN_TAGSMITH_API_H
#define ZARN_TAGSMITH_API_H

#include <stddef.h>
#include <stdint.h>

#define TAGSMITH_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define TAGSMITH_EXTERN_C_BEGIN extern "C" {
#define TAGSMITH_EXTERN_C_END }
#define TAGSMITH_NOEXCEPT noexcept
#else
#define TAGSMITH_EXTERN_C_BEGIN
#define TAGSMITH_EXTERN_C_END
#define TAGSMITH_NOEXCEPT
#endif

TAGSMITH_EXTERN_C_BEGIN

/* Reply of a request-taking entry: report and output bytes, then context. */
typedef void (*tagsmith_result_fn)(const char* report, size_t report_length, const uint8_t* output,
                                   size_t output_length, void* context);

/* Receives the converted document of tagsmith_structured_convert. */
typedef void (*tagsmith_output_fn)(const uint8_t* bytes, size_t length, void* context);

TAGSMITH_EXTERN_C_END

#endif
