// A fixed set of threads that run one parallel loop at a time together with
// the caller, so a walk of many small steps does not start threads for each.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zarn::core {

class ScanWorkers {
public:
    // `count` threads in all, the caller's among them; fewer when some cannot start.
    explicit ScanWorkers(unsigned count);
    ~ScanWorkers();
    ScanWorkers(const ScanWorkers&) = delete;
    ScanWorkers& operator=(const ScanWorkers&) = delete;

    // Runs work(i) for every i below `count`, `chunk` at a time, on every
    // thread; returns when all are done. `work` must not throw.
    template <typename Work>
    void forEach(size_t count, size_t chunk, Work&& work) {
        std::atomic<size_t> next{0};
        auto run = [&] {
            for (size_t first; (first = next.fetch_add(chunk, std::memory_order_relaxed)) < count;)
                for (size_t i = first; i < std::min(count, first + chunk); ++i) work(i);
        };
        if (count <= chunk || threads_.empty()) {
            run();
            return;
        }
        runOnAll(run);
    }

private:
    void runOnAll(const std::function<void()>& job);
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const std::function<void()>* job_ = nullptr;
    uint64_t generation_ = 0;
    size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace zarn::core
