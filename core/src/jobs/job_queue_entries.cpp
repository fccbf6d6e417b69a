// C entries of the operation job queue handle.
#include <cstring>
#include <new>

#include "context/core_thread_state.h"
#include "jobs/job_queue_handle.h"
#include "operations/core_dispatcher.h"
#include "operations/parameter_batch.h"
#include "zarn/jobs.h"

using namespace zarn::core;

namespace {

constexpr uint64_t kHistoryCapacity = 512;

// Runs `body` on a non-null handle; an exception gives `fallback`.
template <typename Result, typename Body>
Result onHandle(zarn_operation_job_queue* queue, Result fallback, Body&& body) noexcept {
    // Result is taken from the fallback alone, so its type matters: a plain 0 would make it int
    // and cut a 64-bit id, hence the uint64_t{0} at the callers. Exceptions stop here because C
    // callers cannot handle them.
    if (queue == nullptr) return fallback;
    try {
        return body(*queue);
    } catch (...) {
        return fallback;
    }
}

// Asks for the statistics anew on each call, so two counts read one after the other may describe
// different moments.
uint64_t statistic(zarn_operation_job_queue* queue, uint64_t OperationJobQueueStatistics::*member) noexcept {
    return onHandle(queue, uint64_t{0},
                    [&](zarn_operation_job_queue& q) { return q.jobs.statistics().*member; });
}

}  // namespace

// The history is created once per handle and shared by the jobs submitted through it.
zarn_operation_job_queue::zarn_operation_job_queue()
    : operatorHistory(std::make_unique<OperatorHistory>(kHistoryCapacity)), jobs(1, 8, 64) {}

extern "C" {

zarn_operation_job_queue* zarn_operation_job_queue_create(void) noexcept {
    try {
        return new zarn_operation_job_queue();
    } catch (...) {
        return nullptr;
    }
}

// A null handle is accepted, as delete ignores it. Texts handed out from inside the handle end
// with it.
void zarn_operation_job_queue_free(zarn_operation_job_queue* queue) noexcept { delete queue; }

// The handle stays allocated, so earlier jobs can still be looked up and the free entry must still
// be called.
void zarn_operation_job_queue_close(zarn_operation_job_queue* queue) noexcept {
    onHandle(queue, 0, [](zarn_operation_job_queue& q) {
        q.jobs.close();
        return 0;
    });
}

const char* zarn_operation_job_queue_error(zarn_operation_job_queue* queue) noexcept {
    // The pointer leads into the queue's own string, which later entries overwrite or clear.
    // Callers copy the text before their next call.
    return onHandle(queue, "Invalid operation job queue",
                    [](zarn_operation_job_queue& q) { return q.lastError.c_str(); });
}

void zarn_operation_job_set_parameter(zarn_operation_job_queue* queue, const char* key, const char* value) noexcept {
    onHandle(queue, 0, [&](zarn_operation_job_queue& q) {
        // A null key becomes an empty string, while a null value is passed on as it is.
        const char* refusal = addBatchParameter(q.parameters, q.parameterRejections, key == nullptr ? "" : key, value);
        if (refusal != nullptr)
            q.lastError = refusal;
        else if (q.parameterRejections.rejected == 0)
            q.lastError.clear();
        return 0;
    });
}

void zarn_operation_job_clear_parameters(zarn_operation_job_queue* queue) noexcept {
    onHandle(queue, 0, [](zarn_operation_job_queue& q) {
        // Parameters and refusals are reset together. This is the way to make a queue usable again
        // after a refused parameter; the last error keeps its text.
        q.parameters.clear();
        q.parameterRejections = BoundaryRejectionReport{};
        return 0;
    });
}

uint64_t zarn_operation_job_submit(zarn_operation_job_queue* queue, const char* operation) noexcept {
    // Gives 0 without touching the last error, unlike the refusals below. An id of 0 means that
    // nothing was submitted.
    if (operation == nullptr || operation[0] == '\0') return 0;
    return onHandle(queue, uint64_t{0}, [&](zarn_operation_job_queue& q) -> uint64_t {
        if (!q.jobs.statistics().accepting) {
            q.lastError = "OperationJobQueue is closed";
            return 0;
        }
        // One refused parameter blocks the entire batch, so an operation does not run with part of
        // its input absent.
        if (q.parameterRejections.rejected != 0) {
            q.lastError = "API parameter batch rejected: " + formatBoundaryRejections(q.parameterRejections);
            return 0;
        }
        if (operationNameTooLarge(operation)) {
            q.lastError = "API operation name is too large";
            return 0;
        }
        // The job runs after this entry has returned and holds bare pointers into the handle. The
        // library and the history must therefore outlive any job that may still run.
        LibraryState* state = &q.library;
        OperatorHistory* history = q.operatorHistory.get();
        try {
            // The batch is not cleared by submitting: the next submit sends the same parameters
            // again unless the caller clears them first.
            uint64_t id = q.jobs.submit(OperationRequest{operation, q.parameters},
                                        [state, history](const OperationRequest& request, std::stop_token stop) {
                                            OperationResult result;
                                            runCoreOperation(result, *state, history, request, stop);
                                            return result;
                                        });
            q.lastError.clear();
            return id;
        } catch (const std::exception& error) {
            q.lastError = error.what();
        } catch (...) {
            q.lastError = "Operation job submission failed";
        }
        return 0;
    });
}

int zarn_operation_job_lookup(zarn_operation_job_queue* queue, uint64_t id) noexcept {
    // Id 0 leaves both the last error and the previously found job as they were, so the entries
    // below still answer for that job.
    if (id == 0) return 0;
    return onHandle(queue, 0, [&](zarn_operation_job_queue& q) {
        // Overwrites the previous result even when nothing is found, after which the entries below
        // answer as for a missing job. Texts taken from the earlier job should not be used past
        // this point.
        q.lookedUp = q.jobs.find(id);
        if (q.lookedUp) {
            q.lastError.clear();
            return 1;
        }
        q.lastError = "Operation job not found";
        return 0;
    });
}

int zarn_operation_job_release(zarn_operation_job_queue* queue, uint64_t id) noexcept {
    return onHandle(queue, 0, [&](zarn_operation_job_queue& q) {
        if (!q.jobs.release(id)) return 0;
        // Drops the stored job only if it is the one released, so releasing job 7 while job 9 is
        // looked up leaves the answers for 9 intact.
        if (q.lookedUp && q.lookedUp->id == id) q.lookedUp.reset();
        return 1;
    });
}

uint64_t zarn_operation_job_id(zarn_operation_job_queue* queue) noexcept {
    return onHandle(queue, uint64_t{0},
                    [](zarn_operation_job_queue& q) { return q.lookedUp ? q.lookedUp->id : uint64_t{0}; });
}

// 4 is the answer for a null handle and for no job found. Otherwise the number is the job's own
// state.
int32_t zarn_operation_job_state(zarn_operation_job_queue* queue) noexcept {
    return onHandle(queue, int32_t{4},
                    [](zarn_operation_job_queue& q) { return q.lookedUp ? q.lookedUp->state : int32_t{4}; });
}

const char* zarn_operation_job_state_name(zarn_operation_job_queue* queue) noexcept {
    return onHandle(queue, "missing", [](zarn_operation_job_queue& q) -> const char* {
        if (!q.lookedUp) return "missing";
        if (q.lookedUp->state == kJobQueued) return "queued";
        if (q.lookedUp->state == kJobRunning) return "running";
        // Once a job is neither queued nor running, the name is the status text of its result, so
        // callers can meet more than a fixed set of names.
        return q.lookedUp->result.status.c_str();
    });
}

int32_t zarn_operation_job_http_status(zarn_operation_job_queue* queue) noexcept {
    return onHandle(queue, int32_t{404}, [](zarn_operation_job_queue& q) -> int32_t {
        if (!q.lookedUp) return 404;
        // A job that is still waiting or running answers 202. Only a finished one has a status
        // code of its own to pass on.
        if (!q.lookedUp->finished) return 202;
        return q.lookedUp->result.statusCode;
    });
}

const char* zarn_operation_job_message(zarn_operation_job_queue* queue) noexcept {
    return onHandle(queue, "Operation job not found", [](zarn_operation_job_queue& q) -> const char* {
        if (!q.lookedUp) return "Operation job not found";
        // The error text of a failed job comes first. If it is empty, the message of the result is
        // used, as for jobs in other states.
        if (q.lookedUp->state == kJobFailed && !q.lookedUp->error.empty()) return q.lookedUp->error.c_str();
        return q.lookedUp->result.message.c_str();
    });
}

const char* zarn_operation_job_operation(zarn_operation_job_queue* queue) noexcept {
    return onHandle(queue, "", [](zarn_operation_job_queue& q) -> const char* {
        return q.lookedUp ? returnText(q.lookedUp->request.operation) : "";
    });
}

const char* zarn_operation_job_status_json(zarn_operation_job_queue* queue) noexcept {
    return onHandle(queue, "{\"status\":\"missing\"}", [](zarn_operation_job_queue& q) -> const char* {
        if (!q.lookedUp) return "{\"status\":\"missing\"}";
        if (q.lookedUp->state == kJobQueued) return "{\"status\":\"queued\"}";
        if (q.lookedUp->state == kJobRunning) return "{\"status\":\"running\"}";
        // A job can fail without having produced JSON. The fixed object keeps the answer
        // parseable, while a failed job with its own JSON returns that.
        if (q.lookedUp->state == kJobFailed && q.lookedUp->result.json.empty())
            return "{\"status\":\"error\",\"message\":\"Operation job failed\"}";
        return q.lookedUp->result.json.c_str();
    });
}

// Like the counts below, gives 0 for a null handle or an exception, which a caller cannot tell
// from a real count of 0.
uint64_t zarn_operation_job_queue_submitted_count(zarn_operation_job_queue* queue) noexcept {
    return statistic(queue, &OperationJobQueueStatistics::submitted);
}
uint64_t zarn_operation_job_queue_completed_count(zarn_operation_job_queue* queue) noexcept {
    return statistic(queue, &OperationJobQueueStatistics::completed);
}
uint64_t zarn_operation_job_queue_failed_count(zarn_operation_job_queue* queue) noexcept {
    return statistic(queue, &OperationJobQueueStatistics::failed);
}
uint64_t zarn_operation_job_queue_active_count(zarn_operation_job_queue* queue) noexcept {
    return statistic(queue, &OperationJobQueueStatistics::active);
}
uint64_t zarn_operation_job_queue_retained_count(zarn_operation_job_queue* queue) noexcept {
    return statistic(queue, &OperationJobQueueStatistics::retained);
}
uint64_t zarn_operation_job_queue_worker_count(zarn_operation_job_queue* queue) noexcept {
    return statistic(queue, &OperationJobQueueStatistics::workers);
}
uint64_t zarn_operation_job_queue_waiting_task_count(zarn_operation_job_queue* queue) noexcept {
    return statistic(queue, &OperationJobQueueStatistics::waitingTasks);
}

}  // extern "C"
