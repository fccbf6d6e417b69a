/*
 * Keeps a table of jobs and runs each one on the task executor. submit enters a job under the
 * lock, then hands the executor a closure that carries only the id and the handler; the worker
 * looks the job up again, copies its request, calls the handler unlocked and writes the outcome
 * back under the lock. Success and failure both end in finishJob, which notes the finishing order
 * and trims the oldest finished jobs. One mutex covers the table, that order, the last id and the
 * accepting flag, and it is not held while the executor's own lock is taken.
 */
#include "jobs/operation_job_queue.h"

#include <algorithm>
#include <stdexcept>

namespace zarn::core {

// The defaults are applied again for the executor because it reads 0 differently: 256 waiting
// tasks and the hardware thread count.
OperationJobQueue::OperationJobQueue(uint32_t workerCount, uint64_t capacity, uint64_t retention)
    : capacity_(capacity == 0 ? 8 : capacity),
      retention_(retention == 0 ? 64 : retention),
      executor_(workerCount == 0 ? 1 : workerCount, capacity == 0 ? 8 : capacity) {}

OperationJobQueue::~OperationJobQueue() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        accepting_ = false;
    }
    // The executor member goes first and drains its queue; jobs_ is still
    // alive while it does.
}

// Walks the table instead of keeping a counter; the table stays within capacity plus retention
// entries, which bounds the cost.
uint64_t OperationJobQueue::activeJobs() const {
    uint64_t active = 0;
    for (const auto& [id, job] : jobs_)
        if (!job.finished) ++active;
    return active;
}

uint64_t OperationJobQueue::submit(OperationRequest request, OperationJobHandler handler) {
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto refuse = [&](RejectionReason reason) {
            rejections_.count(reason);
            rejected_.fetch_add(1, std::memory_order_relaxed);
        };
        if (!handler) {
            refuse(RejectionReason::EmptyHandler);
            throw std::invalid_argument("OperationJobQueue handler is empty");
        }
        if (!accepting_) {
            refuse(RejectionReason::Closed);
            throw std::runtime_error("OperationJobQueue is closed");
        }
        // Queued and running jobs both count, finished ones do not: with capacity 8, three running
        // and five queued jobs refuse the next one, however many finished jobs are kept.
        uint64_t active = activeJobs();
        if (active >= capacity_) {
            refuse(RejectionReason::Full);
            throw std::runtime_error("OperationJobQueue is full");
        }
        // Past the largest id this wraps to 0, which is refused, so no job has id 0. lastId_ does
        // not move then, so later submissions are refused as well.
        id = lastId_ + 1;
        if (id == 0) {
            refuse(RejectionReason::IdentityExhausted);
            throw std::overflow_error("OperationJobQueue identity exhausted");
        }
        // Finishing a job then never allocates.
        if (finishedOrder_.capacity() <= jobs_.size()) finishedOrder_.reserve(jobs_.size() + 1);
        OperationJob job;
        job.id = id;
        job.request = std::move(request);
        job.submittedAt = JobClock::now();
        jobs_.emplace(id, std::move(job));
        lastId_ = id;
        rejections_.notePeak(active + 1);
        submitted_.fetch_add(1, std::memory_order_relaxed);
    }
    // The entry must be in the table before this point, since a worker may start the task at once.
    // The returned future is dropped without blocking; callers learn the outcome through find.
    try {
        executor_.submit([this, id, handler = std::move(handler)](std::stop_token stop) {
            runOperationJob(id, handler, stop);
        });
    } catch (...) {
        // No task will run for this id, so its entry is taken out and the submission is recounted
        // as a rejection. The id itself is not used again.
        std::lock_guard<std::mutex> guard(lock_);
        jobs_.erase(id);
        rejections_.count(RejectionReason::EnqueueFailure);
        submitted_.fetch_sub(1, std::memory_order_relaxed);
        rejected_.fetch_add(1, std::memory_order_relaxed);
        throw;
    }
    return id;
}

// Retention is at least 1 and the new id goes last, so the trim cannot erase the job that the
// reference names.
void OperationJobQueue::finishJob(OperationJob& job) {
    job.finishedAt = JobClock::now();
    job.finished = true;
    finishedOrder_.push_back(job.id);
    trimFinishedJobs();
}

void OperationJobQueue::trimFinishedJobs() {
    if (finishedOrder_.size() <= retention_) return;
    // With retention 64 and 65 finished jobs the excess is 1, and only the first id, the oldest,
    // goes.
    size_t excess = finishedOrder_.size() - retention_;
    for (size_t i = 0; i < excess; ++i) {
        auto found = jobs_.find(finishedOrder_[i]);
        if (found != jobs_.end() && found->second.finished) jobs_.erase(found);
    }
    finishedOrder_.erase(finishedOrder_.begin(), finishedOrder_.begin() + static_cast<ptrdiff_t>(excess));
}

void OperationJobQueue::runOperationJob(uint64_t id, const OperationJobHandler& handler, std::stop_token stop) {
    OperationRequest request;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = jobs_.find(id);
        if (found == jobs_.end()) return;
        if (!found->second.finished) {
            found->second.state = kJobRunning;
            found->second.startedAt = JobClock::now();
        }
        // The copy lets the handler read its request without the lock while other threads look up
        // the same job.
        request = found->second.request;
    }
    try {
        OperationResult result = handler(request, stop);
        // This guard is unwound before a catch block runs, so recordJobFailure can lock the same
        // mutex.
        std::lock_guard<std::mutex> guard(lock_);
        auto found = jobs_.find(id);
        if (found != jobs_.end() && !found->second.finished) {
            found->second.state = kJobCompleted;
            found->second.result = std::move(result);
            completed_.fetch_add(1, std::memory_order_relaxed);
            finishJob(found->second);
        }
    } catch (const std::exception& error) {
        // The handler's exception becomes the job's failure here, so the executor counts the task
        // as completed.
        recordJobFailure(id, error.what());
    } catch (...) {
        recordJobFailure(id, "Unknown operation job failure");
    }
}

void OperationJobQueue::recordJobFailure(uint64_t id, const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = jobs_.find(id);
    if (found == jobs_.end() || found->second.finished) return;
    OperationJob& job = found->second;
    job.state = kJobFailed;
    job.error = text;
    job.result.statusCode = 500;
    job.result.status = "error";
    job.result.message = text;
    // The JSON is a fixed text, so the exception's words need no escaping; they are found in
    // message and error.
    job.result.json = "{\"status\":\"error\",\"message\":\"Operation job failed\"}";
    failed_.fetch_add(1, std::memory_order_relaxed);
    finishJob(job);
}

std::optional<OperationJob> OperationJobQueue::find(uint64_t id) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = jobs_.find(id);
    if (found == jobs_.end()) return std::nullopt;
    // A copy, so the caller can go on reading it after the job is trimmed or released.
    return found->second;
}

bool OperationJobQueue::release(uint64_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = jobs_.find(id);
    if (found == jobs_.end() || !found->second.finished) return false;
    jobs_.erase(found);
    // The id leaves the finishing order too; otherwise it would take up one of the retention
    // places.
    finishedOrder_.erase(std::remove(finishedOrder_.begin(), finishedOrder_.end(), id), finishedOrder_.end());
    return true;
}

OperationJobQueueStatistics OperationJobQueue::statistics() const {
    // Read before taking lock_ so the two locks do not nest; the executor's figures may therefore
    // be slightly older than the rest.
    TaskExecutorStatistics executor = executor_.statistics();
    std::lock_guard<std::mutex> guard(lock_);
    OperationJobQueueStatistics snapshot;
    snapshot.submitted = submitted_.load();
    snapshot.completed = completed_.load();
    snapshot.failed = failed_.load();
    snapshot.rejected = rejected_.load();
    snapshot.active = activeJobs();
    snapshot.retained = jobs_.size();
    snapshot.workers = executor.workers;
    snapshot.waitingTasks = executor.waiting;
    snapshot.accepting = accepting_;
    snapshot.rejections = rejections_;
    return snapshot;
}

// Returns without waiting: jobs already accepted still run, and find and release keep working.
void OperationJobQueue::close() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        accepting_ = false;
    }
    executor_.close();
}

}  // namespace zarn::core
