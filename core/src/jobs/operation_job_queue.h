// Runs named operations in the background on a task executor and keeps
// their answers for lookup by a numeric job id. Submission returns at once;
// at most `capacity` jobs are queued or running and at most `retention`
// finished jobs are kept, the oldest forgotten first.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "jobs/rejection_counters.h"
#include "jobs/task_executor.h"
#include "operations/operation_request.h"
#include "operations/operation_result.h"

namespace zarn::core {

enum OperationJobState : int32_t { kJobQueued = 0, kJobRunning = 1, kJobCompleted = 2, kJobFailed = 3 };

using JobClock = std::chrono::steady_clock;

struct OperationJob {
    uint64_t id = 0;
    int32_t state = kJobQueued;
    OperationRequest request;
    OperationResult result;
    std::string error;
    JobClock::time_point submittedAt{};
    JobClock::time_point startedAt{};
    JobClock::time_point finishedAt{};
    bool finished = false;
};

struct OperationJobQueueStatistics {
    uint64_t submitted = 0;
    uint64_t completed = 0;
    uint64_t failed = 0;
    uint64_t rejected = 0;
    uint64_t active = 0;
    uint64_t retained = 0;
    uint64_t workers = 0;
    uint64_t waitingTasks = 0;
    bool accepting = false;
    RejectionCounters rejections;
};

using OperationJobHandler = std::function<OperationResult(const OperationRequest&, std::stop_token)>;

class OperationJobQueue {
public:
    // Each 0 means its default: 1 worker, capacity 8, retention 64.
    OperationJobQueue(uint32_t workerCount, uint64_t capacity, uint64_t retention);
    // Stops accepting, then runs every waiting job and joins the workers.
    ~OperationJobQueue();
    OperationJobQueue(const OperationJobQueue&) = delete;
    OperationJobQueue& operator=(const OperationJobQueue&) = delete;

    // The new job's id; throws on refusal (empty handler, closed, full,
    // identity exhausted, or the executor's own refusal).
    uint64_t submit(OperationRequest request, OperationJobHandler handler);
    std::optional<OperationJob> find(uint64_t id) const;
    // True when a finished job was forgotten; active jobs stay.
    bool release(uint64_t id);
    OperationJobQueueStatistics statistics() const;
    void close();

private:
    void runOperationJob(uint64_t id, const OperationJobHandler& handler, std::stop_token stop);
    void recordJobFailure(uint64_t id, const std::string& text);
    void finishJob(OperationJob& job);  // under the lock
    void trimFinishedJobs();            // under the lock
    uint64_t activeJobs() const;        // under the lock

    RejectionCounters rejections_;
    mutable std::mutex lock_;
    std::unordered_map<uint64_t, OperationJob> jobs_;
    std::vector<uint64_t> finishedOrder_;  // oldest first
    uint64_t lastId_ = 0;
    uint64_t capacity_;
    uint64_t retention_;
    bool accepting_ = true;
    std::atomic<uint64_t> submitted_{0};
    std::atomic<uint64_t> completed_{0};
    std::atomic<uint64_t> failed_{0};
    std::atomic<uint64_t> rejected_{0};
    TaskExecutor executor_;  // last: destroyed first, so jobs still find the table
};

}  // namespace zarn::core
