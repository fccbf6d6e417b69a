// The core's small bounded worker pool: a fixed set of worker threads and a
// first-in, first-out queue of waiting tasks. Submissions never block; a
// refusal is thrown with a fixed text and counted by reason. Workers drain
// the queue before they exit, and a stop request reaches running tasks only
// through their stop token.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "jobs/rejection_counters.h"

namespace zarn::core {

using ExecutorFunction = std::function<void(std::stop_token)>;

struct ExecutorTask {
    ExecutorFunction function;
    std::promise<void> done;
};

struct TaskExecutorStatistics {
    uint64_t submitted = 0;
    uint64_t completed = 0;
    uint64_t failed = 0;
    uint64_t waiting = 0;
    uint64_t workers = 0;
    bool accepting = false;
    RejectionCounters rejections;
};

inline constexpr uint32_t kTaskExecutorWorkerLimit = 8;
inline constexpr uint64_t kTaskExecutorDefaultCapacity = 256;

class TaskExecutor {
public:
    // 0 workers: the hardware thread count (2 when unknown), within 1 to 8;
    // more than 8 is refused. Capacity 0 means 256 waiting tasks.
    TaskExecutor(uint32_t workerCount, uint64_t capacity);
    ~TaskExecutor();
    TaskExecutor(const TaskExecutor&) = delete;
    TaskExecutor& operator=(const TaskExecutor&) = delete;

    std::future<void> submit(ExecutorFunction function);
    void close();
    TaskExecutorStatistics statistics() const;

    // The worker count that construction would start for a request of 0.
    static uint32_t defaultWorkerCount(unsigned hardwareThreads) noexcept;

private:
    void workerLoop(std::stop_token token);

    RejectionCounters rejections_;
    mutable std::mutex lock_;
    std::condition_variable_any wakeUp_;
    std::deque<ExecutorTask> queue_;
    std::vector<std::jthread> workers_;
    uint64_t capacity_;
    bool accepting_ = true;
    bool stopping_ = false;
    std::atomic<uint64_t> submitted_{0};
    std::atomic<uint64_t> completed_{0};
    std::atomic<uint64_t> failed_{0};
};

}  // namespace zarn::core
