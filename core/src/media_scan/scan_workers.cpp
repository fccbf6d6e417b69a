/*
 * Hands one job at a time to threads that wait between jobs. runOnAll publishes a pointer and a
 * new generation under the mutex, runs the job on the caller too, and waits until each started
 * thread has counted itself out, so the caller's job object outlives its use.
 */
#include "media_scan/scan_workers.h"

namespace zarn::core {

ScanWorkers::ScanWorkers(unsigned count) {
    try {
        threads_.reserve(count > 1 ? count - 1 : 0);
        for (unsigned k = 1; k < count; ++k) threads_.emplace_back([this] { serve(); });
    } catch (...) {
        // Fewer threads: the loops still run, on those that started.
    }
}

ScanWorkers::~ScanWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void ScanWorkers::runOnAll(const std::function<void()>& job) {
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        ++generation_;
        running_ = threads_.size();
    }
    wake_.notify_all();
    job();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
}

void ScanWorkers::serve() {
    uint64_t seen = 0;
    for (;;) {
        const std::function<void()>* job;
        {
            std::unique_lock lock(mutex_);
            // Comparing generations keeps a thread from taking the same job twice, and lets one
            // that starts late find a job published before it first waited.
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            job = job_;
        }
        (*job)();
        std::lock_guard lock(mutex_);
        if (--running_ == 0) finished_.notify_one();
    }
}

}  // namespace zarn::core
