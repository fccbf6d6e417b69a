/* Tidying of an index root after a generation was imported: under the
 * index writer's own lock, so it never overlaps a running build.
 *
 * Path arguments of the core's path-taking entries are NUL-terminated
 * UTF-8 texts of at most 32768 bytes that are not empty or only white
 * space; they are used exactly as given (a relative path is resolved
 * against the working directory).
 *
 * In libzarn_core; static users link zarn_core_store_entries. */
#ifndef ZARN_INDEX_MAINTENANCE_H
#define ZARN_INDEX_MAINTENANCE_H

#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* Takes root/writer.lock without waiting (creating the root when missing),
 * removes every generation but the current one, staging leftovers and a
 * stale current.txt.tmp, and releases the lock. 0 when pruned; -1 for a
 * refused path, a busy or unobtainable lock, a root without a current
 * generation, a current generation that does not load, or a failed
 * removal (what was removed stays removed; the current one never is). */
ZARN_CORE_API int32_t zarn_lib_index_maintain(const char* root) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
