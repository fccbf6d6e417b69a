// The operator state's bounded queue of background jobs. Four lanes, each
// with its own worker pool, running limit and waiting limit, so that a flood
// of one kind of work never delays the media a performance needs now.
//
// Every call is made on the thread that owns the queue (the interface
// thread); jobs run on the lane pools and completions always come back on
// the owning thread, later than the submit that queued them, at most once.
// Result maps: "cancelled" true for a job that was cancelled or never ran,
// "error" for one that failed abnormally, else the job's own map.
#pragma once

#include <QObject>
#include <QThreadPool>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class ZarnMediaWorkQueue : public QObject {
 public:
  // Background is also called General and Preload Prefetch elsewhere.
  enum Lane : int { Playback = 0, Background = 1, Preload = 2, Library = 3 };

  using Job = std::function<QVariantMap()>;
  using Completion = std::function<void(const QVariantMap&)>;
  // Set by the job's starter (interface thread) or by close; polled by jobs.
  using CancelFlag = std::shared_ptr<std::atomic_bool>;

  ZarnMediaWorkQueue();
  ~ZarnMediaWorkQueue() override;

  ZarnMediaWorkQueue(const ZarnMediaWorkQueue&) = delete;
  ZarnMediaWorkQueue& operator=(const ZarnMediaWorkQueue&) = delete;

  // Queues the job on the lane. An empty flag gets a fresh one. A full lane,
  // a closed queue or an unknown lane refuses with {"error": "Media work
  // queue is full", "cancelled": closing}; the job is then never run. The
  // outcome always reaches the completion on a later event-loop pass, never
  // inside this call, and never once the queue is closed.
  void submit(Job job, Completion completion, Lane lane, CancelFlag cancelFlag);

  // Stops the queue for good: waiting jobs are dropped with their
  // completions uncalled, running jobs see their flags raised, and no
  // completion runs from now on. Idempotent.
  void close();

  // Blocks until every lane pool has no running job; no time limit.
  void waitForLanes();

 private:
  struct MediaWorkEntry {
    Job job;
    Completion completion;
    CancelFlag cancelFlag;
  };

  static constexpr std::size_t laneCount = 4;

  void pump(std::size_t lane);
  void completeLater(Completion completion, QVariantMap result);

  const std::array<std::int32_t, laneCount> laneThreadLimits_{1, 2, 1, 1};
  const std::array<std::uint64_t, laneCount> laneCapacities_{4, 32, 20, 1};
  std::array<QThreadPool, laneCount> lanePools_;
  std::array<std::deque<MediaWorkEntry>, laneCount> lanes_;
  std::array<std::int32_t, laneCount> runningCounts_{0, 0, 0, 0};
  std::vector<CancelFlag> activeCancelFlags_;
  bool closing_ = false;
};
