#include "work_queue/media_work_queue.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QRunnable>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define ZARN_TSAN_HANDOFF 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#include <sanitizer/tsan_interface.h>
#define ZARN_TSAN_HANDOFF 1
#endif
#endif

namespace {

// The pool hands a task to its thread under Qt's own futex lock, which
// ThreadSanitizer cannot see; these name that hand-off for it. The result's
// way back is seen already: the future's lock is taken in inline code.
void handOff(const void* key) {
#ifdef ZARN_TSAN_HANDOFF
  __tsan_release(const_cast<void*>(key));
#else
  Q_UNUSED(key);
#endif
}

void takeOver(const void* key) {
#ifdef ZARN_TSAN_HANDOFF
  __tsan_acquire(const_cast<void*>(key));
#else
  Q_UNUSED(key);
#endif
}

const QString cancelledKey = QStringLiteral("cancelled");
const QString errorKey = QStringLiteral("error");

QVariantMap cancelledResult() { return {{cancelledKey, true}}; }

QVariantMap refusal(bool closing) {
  return {{errorKey, QStringLiteral("Media work queue is full")}, {cancelledKey, closing}};
}

// The worker step: one job on a lane thread, reported through a promise so
// the interface thread learns of the end by its future watcher.
class MediaWorkRunnable : public QRunnable {
 public:
  MediaWorkRunnable(ZarnMediaWorkQueue::Job job, ZarnMediaWorkQueue::CancelFlag cancelFlag,
                    QPromise<QVariantMap> promise)
      : job_(std::move(job)), cancelFlag_(std::move(cancelFlag)), promise_(std::move(promise)) {
    handOff(this);
  }

  void run() override {
    takeOver(this);
    QVariantMap result;
    if (cancelFlag_->load()) {
      result = cancelledResult();
    } else {
      try {
        result = job_();
      } catch (const std::exception& error) {
        result = {{errorKey, QString::fromUtf8(error.what())}};
      } catch (...) {
        result = {{errorKey, QStringLiteral("Media check failed")}};
      }
    }
    // What the job captured is released here, before its completion runs.
    job_ = nullptr;
    // Never marked started: the watcher needs only the result and the end,
    // and every report is one more wake of the interface thread.
    promise_.addResult(std::move(result));
    promise_.finish();
  }

 private:
  ZarnMediaWorkQueue::Job job_;
  ZarnMediaWorkQueue::CancelFlag cancelFlag_;
  QPromise<QVariantMap> promise_;
};

}  // namespace

ZarnMediaWorkQueue::ZarnMediaWorkQueue() {
  for (std::size_t lane = 0; lane < laneCount; ++lane)
    lanePools_[lane].setMaxThreadCount(laneThreadLimits_[lane]);
}

ZarnMediaWorkQueue::~ZarnMediaWorkQueue() {
  close();
  waitForLanes();
  // The QObject base then deletes the remaining watchers, so no finish step
  // runs after this point.
}

void ZarnMediaWorkQueue::submit(Job job, Completion completion, Lane lane, CancelFlag cancelFlag) {
  if (!cancelFlag) cancelFlag = std::make_shared<std::atomic_bool>(false);
  const auto index = static_cast<std::size_t>(lane);
  Q_ASSERT(index < laneCount);
  if (index >= laneCount) {
    completeLater(std::move(completion), refusal(closing_));
    return;
  }

  auto& waiting = lanes_[index];
  for (auto entry = waiting.begin(); entry != waiting.end();) {
    if (entry->cancelFlag->load()) {
      completeLater(std::move(entry->completion), cancelledResult());
      entry = waiting.erase(entry);
    } else {
      ++entry;
    }
  }

  if (!closing_ && waiting.size() < laneCapacities_[index]) {
    waiting.push_back({std::move(job), std::move(completion), std::move(cancelFlag)});
    pump(index);
    return;
  }
  completeLater(std::move(completion), refusal(closing_));
}

void ZarnMediaWorkQueue::pump(std::size_t lane) {
  if (closing_) return;
  auto& waiting = lanes_[lane];
  while (!closing_ && runningCounts_[lane] < laneThreadLimits_[lane] && !waiting.empty()) {
    MediaWorkEntry entry = std::move(waiting.front());
    waiting.pop_front();
    if (entry.cancelFlag->load()) {
      completeLater(std::move(entry.completion), cancelledResult());
      continue;
    }

    ++runningCounts_[lane];
    activeCancelFlags_.push_back(entry.cancelFlag);

    QPromise<QVariantMap> promise;
    // With a fixed progress range the result is not also reported as
    // progress: one wake of the interface thread fewer.
    promise.setProgressRange(0, 0);
    auto* watcher = new QFutureWatcher<QVariantMap>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, lane, cancelFlag = entry.cancelFlag,
             completion = std::move(entry.completion)]() {
              --runningCounts_[lane];
              const auto active =
                  std::find(activeCancelFlags_.begin(), activeCancelFlags_.end(), cancelFlag);
              if (active != activeCancelFlags_.end()) activeCancelFlags_.erase(active);

              // A copy shares the bytes; the result store goes with the
              // watcher on the next turn. (takeResult asserts on a future
              // the watcher still holds.)
              const QFuture<QVariantMap> future = watcher->future();
              const QVariantMap result = future.resultCount() > 0 ? future.result() : cancelledResult();
              watcher->deleteLater();
              if (!closing_) completion(result);
              pump(lane);
            });
    watcher->setFuture(promise.future());
    lanePools_[lane].start(
        new MediaWorkRunnable(std::move(entry.job), entry.cancelFlag, std::move(promise)));
  }
}

void ZarnMediaWorkQueue::completeLater(Completion completion, QVariantMap result) {
  QTimer::singleShot(0, this,
                     [this, completion = std::move(completion), result = std::move(result)]() {
                       if (!closing_) completion(result);
                     });
}

void ZarnMediaWorkQueue::close() {
  if (closing_) return;
  closing_ = true;
  for (auto& waiting : lanes_) {
    for (auto& entry : waiting) entry.cancelFlag->exchange(true);
    waiting.clear();
  }
  for (const auto& cancelFlag : activeCancelFlags_) cancelFlag->exchange(true);
}

void ZarnMediaWorkQueue::waitForLanes() {
  for (auto& pool : lanePools_) pool.waitForDone();
}
