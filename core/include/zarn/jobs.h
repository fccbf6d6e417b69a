/* The operation job queue: named core operations run in the background.
 *
 * A handle owns its own event state (library, rotation, queue, history) and
 * its own operator history, both empty at creation and independent of every
 * zarn_core context. Its jobs run one at a time, in submission order, on the
 * handle's single worker thread. A caller sets the parameters of the next
 * operation one key at a time, submits the operation by name and gets a job
 * id back at once, then polls the job by looking it up again.
 *
 * Calls on one handle must not overlap (the handle's own fields carry no
 * lock); the jobs run beside them. Texts returned point into the handle and
 * stay valid until the next call on it that changes them, except
 * zarn_operation_job_operation, which uses the thread's result buffer.
 * Free every handle with zarn_operation_job_queue_free. */
#ifndef ZARN_JOBS_H
#define ZARN_JOBS_H

#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

typedef struct zarn_operation_job_queue zarn_operation_job_queue;

/* ---- Handle life ---- */

/* A new handle with one worker, at most 8 active and 64 finished jobs kept.
 * Null when it cannot be made. */
ZARN_CORE_API zarn_operation_job_queue* zarn_operation_job_queue_create(void) ZARN_NOEXCEPT;

/* Closes the queue, asks running work to stop early where it can (the disk
 * probe stops between blocks), runs every job still waiting and destroys
 * the handle. Null does nothing. */
ZARN_CORE_API void zarn_operation_job_queue_free(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;

/* Refuses later submissions; jobs already submitted still run. */
ZARN_CORE_API void zarn_operation_job_queue_close(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;

/* The last error ("" when none); "Invalid operation job queue" for null. */
ZARN_CORE_API const char* zarn_operation_job_queue_error(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;

/* ---- Parameters and submission ---- */

/* Sets one parameter of the next submissions (keys 1 to 128 bytes, values
 * at most 32,768; null value is empty). A refusal sets the last error and
 * blocks every submission until the parameters are cleared. */
ZARN_CORE_API void zarn_operation_job_set_parameter(zarn_operation_job_queue* queue, const char* key,
                                                    const char* value) ZARN_NOEXCEPT;
ZARN_CORE_API void zarn_operation_job_clear_parameters(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;

/* Queues the named operation with the current parameters (which stay set)
 * and returns its job id, or 0 with the reason in the last error. */
ZARN_CORE_API uint64_t zarn_operation_job_submit(zarn_operation_job_queue* queue, const char* operation) ZARN_NOEXCEPT;

/* ---- Polling ---- */

/* Copies the job's present state into the handle: 1 when found, else 0
 * ("Operation job not found"). Id 0 answers 0 and changes nothing. */
ZARN_CORE_API int zarn_operation_job_lookup(zarn_operation_job_queue* queue, uint64_t id) ZARN_NOEXCEPT;

/* Forgets a finished job: 1 when it was, 0 for a queued, running or unknown one. */
ZARN_CORE_API int zarn_operation_job_release(zarn_operation_job_queue* queue, uint64_t id) ZARN_NOEXCEPT;

/* The looked-up job: id (0 when none); state 0 queued, 1 running,
 * 2 completed, 3 failed, 4 missing; state name ("queued", "running", the
 * answer's status, "missing"); HTTP-like status (202 while active, 404 when
 * none); message; operation name; JSON answer. */
ZARN_CORE_API uint64_t zarn_operation_job_id(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_operation_job_state(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_operation_job_state_name(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_operation_job_http_status(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_operation_job_message(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_operation_job_operation(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;
ZARN_CORE_API const char* zarn_operation_job_status_json(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;

/* ---- Counters ---- */

ZARN_CORE_API uint64_t zarn_operation_job_queue_submitted_count(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;
ZARN_CORE_API uint64_t zarn_operation_job_queue_completed_count(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;
ZARN_CORE_API uint64_t zarn_operation_job_queue_failed_count(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;
ZARN_CORE_API uint64_t zarn_operation_job_queue_active_count(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;
ZARN_CORE_API uint64_t zarn_operation_job_queue_retained_count(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;
ZARN_CORE_API uint64_t zarn_operation_job_queue_worker_count(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;
ZARN_CORE_API uint64_t zarn_operation_job_queue_waiting_task_count(zarn_operation_job_queue* queue) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
