/* Export macro of the core library: the shared zarn_core exports only the
 * entries marked with it; everything else stays hidden. */
#ifndef ZARN_EXPORT_H
#define ZARN_EXPORT_H

#define ZARN_CORE_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZARN_EXTERN_C_BEGIN extern "C" {
#define ZARN_EXTERN_C_END }
#define ZARN_NOEXCEPT noexcept
#else
#define ZARN_EXTERN_C_BEGIN
#define ZARN_EXTERN_C_END
#define ZARN_NOEXCEPT
#endif

#endif
