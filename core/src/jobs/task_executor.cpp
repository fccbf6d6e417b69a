/*
 * Feeds a fixed set of threads from one queue. submit pushes a task under the lock and wakes one
 * worker; workerLoop takes the front task, runs it unlocked and settles its promise, so a task's
 * exception reaches the holder of the future and the worker lives on. close and the destructor set
 * stopping_, which lets a worker leave only once the queue is empty.
 */
#include "jobs/task_executor.h"

#include <algorithm>
#include <stdexcept>

namespace zarn::core {

// An unknown count of 0 becomes 2, and 16 hardware threads are cut to 8.
uint32_t TaskExecutor::defaultWorkerCount(unsigned hardwareThreads) noexcept {
    if (hardwareThreads == 0) hardwareThreads = 2;
    return std::clamp<uint32_t>(hardwareThreads, 1, kTaskExecutorWorkerLimit);
}

TaskExecutor::TaskExecutor(uint32_t workerCount, uint64_t capacity)
    : capacity_(capacity == 0 ? kTaskExecutorDefaultCapacity : capacity) {
    if (workerCount > kTaskExecutorWorkerLimit) throw std::invalid_argument("TaskExecutor worker limit exceeded");
    if (workerCount == 0) workerCount = defaultWorkerCount(std::thread::hardware_concurrency());
    workers_.reserve(workerCount);
    try {
        // Threads start in the body, when all members are initialized, because workerLoop uses the
        // lock, the flags and the counters at once.
        for (uint32_t i = 0; i < workerCount; ++i)
            workers_.emplace_back([this](std::stop_token token) { workerLoop(token); });
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the workers already
        // started are stopped and joined here.
        close();
        for (std::jthread& worker : workers_) worker.request_stop();
        workers_.clear();  // joins the ones that started
        throw;
    }
}

TaskExecutor::~TaskExecutor() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        accepting_ = false;
        stopping_ = true;
    }
    wakeUp_.notify_all();
    // Tasks still waiting are run as well, but with a token that already reports the stop.
    for (std::jthread& worker : workers_) worker.request_stop();
    // Joined here because members declared after workers_, such as stopping_ and the counters, are
    // destroyed before it while a worker could still use them.
    for (std::jthread& worker : workers_)
        if (worker.joinable()) worker.join();
}

std::future<void> TaskExecutor::submit(ExecutorFunction function) {
    if (!function) {
        std::lock_guard<std::mutex> guard(lock_);
        rejections_.count(RejectionReason::EmptyHandler);
        throw std::invalid_argument("TaskExecutor task is empty");
    }
    ExecutorTask task{std::move(function), std::promise<void>()};
    // The future has to be taken before the task moves into the queue, where a worker may consume
    // it.
    std::future<void> handle = task.done.get_future();
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!accepting_) {
            rejections_.count(RejectionReason::Closed);
            throw std::runtime_error("TaskExecutor is closed");
        }
        // Only waiting tasks count; a running one has already left the queue.
        if (queue_.size() >= capacity_) {
            rejections_.count(RejectionReason::Full);
            throw std::runtime_error("TaskExecutor queue is full");
        }
        try {
            queue_.push_back(std::move(task));
        } catch (...) {
            rejections_.count(RejectionReason::EnqueueFailure);
            throw;
        }
        rejections_.notePeak(queue_.size());
        submitted_.fetch_add(1, std::memory_order_relaxed);
    }
    wakeUp_.notify_one();
    return handle;
}

// Sends no stop request and does not join, so running tasks see no change in their token.
void TaskExecutor::close() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        accepting_ = false;
        stopping_ = true;
    }
    wakeUp_.notify_all();
}

TaskExecutorStatistics TaskExecutor::statistics() const {
    std::lock_guard<std::mutex> guard(lock_);
    TaskExecutorStatistics snapshot;
    snapshot.submitted = submitted_.load();
    snapshot.completed = completed_.load();
    snapshot.failed = failed_.load();
    snapshot.waiting = queue_.size();
    snapshot.workers = workers_.size();
    snapshot.accepting = accepting_;
    snapshot.rejections = rejections_;
    return snapshot;
}

void TaskExecutor::workerLoop(std::stop_token token) {
    for (;;) {
        std::unique_lock<std::mutex> guard(lock_);
        // A stop request also ends this wait, even with nothing queued.
        wakeUp_.wait(guard, token, [this] { return stopping_ || !queue_.empty(); });
        // Looking at the queue before the stop flags is what drains it: a stopping worker with
        // tasks left goes on to take one.
        if (queue_.empty()) {
            if (stopping_ || token.stop_requested()) return;
            continue;
        }
        ExecutorTask task = std::move(queue_.front());
        queue_.pop_front();
        guard.unlock();
        try {
            task.function(token);
            // Counted before the promise is settled, so whoever waits on the future finds the task
            // in the statistics.
            completed_.fetch_add(1, std::memory_order_relaxed);
            task.done.set_value();
        } catch (...) {
            failed_.fetch_add(1, std::memory_order_relaxed);
            task.done.set_exception(std::current_exception());
        }
    }
}

}  // namespace zarn::core
