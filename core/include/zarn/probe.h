/* The disk performance probe's display helpers.
 *
 * The probe itself runs as the core operation "performance_probe" (see
 * zarn/operations.h and zarn/jobs.h); its answer is a JSON document. These
 * entries load that document's summary for display and format sizes, rates
 * and durations. They take no context. The loaded summary is kept per
 * calling thread; texts returned stay valid until the next load on the
 * thread, except the three formatters, which use the thread's result buffer
 * (see zarn/core.h). */
#ifndef ZARN_PROBE_H
#define ZARN_PROBE_H

#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* 104857600: the bytes a probe writes unless told otherwise. */
ZARN_CORE_API int32_t zarn_performance_probe_default_write_bytes(void) ZARN_NOEXCEPT;

/* "1023 B", "1 KiB", "1.5 KiB", ... up to TiB. */
ZARN_CORE_API const char* zarn_format_byte_size(uint64_t bytes) ZARN_NOEXCEPT;
/* A byte size per second: "2 MiB/s". */
ZARN_CORE_API const char* zarn_format_byte_rate(double bytesPerSecond) ZARN_NOEXCEPT;
/* "999 ms" below a second, "1.50 s" from there on. */
ZARN_CORE_API const char* zarn_format_milliseconds(double milliseconds) ZARN_NOEXCEPT;

/* Loads the summary of a probe document (null reads as empty) into this
 * thread's summary: 1 when it holds a result, else 0. A malformed summary
 * or a document above 1 MiB loads a fresh summary. */
ZARN_CORE_API int zarn_performance_probe_load_summary(const char* document) ZARN_NOEXCEPT;

/* Fields of the thread's loaded summary. */
ZARN_CORE_API int zarn_performance_probe_ok(void) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_performance_probe_message(void) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_performance_probe_exported_path(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_performance_probe_write_present(void) ZARN_NOEXCEPT;
ZARN_CORE_API double zarn_performance_probe_write_bytes_per_second(void) ZARN_NOEXCEPT;
ZARN_CORE_API int zarn_performance_probe_read_present(void) ZARN_NOEXCEPT;
ZARN_CORE_API double zarn_performance_probe_read_bytes_per_second(void) ZARN_NOEXCEPT;
ZARN_CORE_API double zarn_performance_probe_total_milliseconds(void) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_performance_probe_payload_label(void) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_performance_probe_identity(void) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
