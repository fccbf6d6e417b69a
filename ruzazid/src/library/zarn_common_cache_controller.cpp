/*
 * Drives each cache build as a chain of phases tied together by one QFutureWatcher. request stores
 * the latest inputs and may call startBuild, which takes a snapshot from the core and reserves it
 * on the worker (phase 1). continueSnapshot then copies songs on the controller's own thread, the
 * worker counts the words (phase 2), and finishBuild publishes, reports and hands the state to a
 * release job (phase 3). The jobs share the build state through shared_ptr, and the stored inputs
 * are compared with it to spot a stale build.
 */
#include "library/zarn_common_cache_controller.h"

#include <QPromise>
#include <QTimer>

#include <algorithm>

#include "zarn/common_cache.h"

namespace zarn::qtquick {

int commonCacheSliceSize(int songCount) {
  if (songCount < 1) return 2000;
  // The floor holds below 128000 songs and the ceiling from 1024000: 640000 songs give 10000 a
  // slice, while 2000000 would give 31250 and are cut to 16000.
  return std::clamp(songCount / 64, 2000, 16000);
}

ZarnCommonCacheController::ZarnCommonCacheController(QObject* parent)
    : QObject(parent), watcher_(new QFutureWatcher<QVariantMap>(this)) {
  qRegisterMetaType<CommonCacheFinishResult>();
  // One thread keeps the jobs in submission order, so the release job of the last build ends
  // before phase 1 of the next one starts.
  pool_.setMaxThreadCount(1);
  connect(watcher_, &QFutureWatcher<QVariantMap>::finished, this, &ZarnCommonCacheController::onJobFinished);
}

ZarnCommonCacheController::~ZarnCommonCacheController() {
  waitForIdle();
  buildState_.reset();
}

void ZarnCommonCacheController::waitForIdle() {
  // No events are processed here, so onJobFinished has not run for the awaited job when this
  // returns, and running_ may still be true.
  watcher_->waitForFinished();
  pool_.waitForDone();
}

void ZarnCommonCacheController::request(zarn_core* core, quint64 libraryRevision, int wordLimit, int songCount,
                                        bool closing, bool restoring, bool indexing) {
  // The values are stored before the early returns, so a request that arrives during a build can
  // make it stale at its next slice through buildIsCurrent.
  core_ = core;
  libraryRevision_ = libraryRevision;
  wordLimit_ = wordLimit;
  songCount_ = songCount;
  restoring_ = restoring;
  indexing_ = indexing;
  if (closing || restoring) return;
  if (running_) {
    rerunPending_ = true;
    return;
  }
  if (core_ != nullptr && !indexing_) startBuild();
}

void ZarnCommonCacheController::startBuild() {
  ++generation_;
  auto state = std::make_shared<CommonCacheBuildState>();
  state->generation = generation_;
  state->libraryRevision = libraryRevision_;
  state->wordLimit = wordLimit_;
  state->songCount = songCount_;
  state->timer.start();
  zarn_common_cache_snapshot* snapshot = zarn_core_common_cache_snapshot_begin(core_);
  if (snapshot == nullptr) {
    emit unavailable(QStringLiteral("Common search cache snapshot unavailable"));
    return;
  }
  state->snapshot = std::shared_ptr<zarn_common_cache_snapshot>(snapshot, zarn_common_cache_snapshot_free);
  buildState_ = std::move(state);
  running_ = true;
  rerunPending_ = false;
  std::shared_ptr<CommonCacheBuildState> captured = buildState_;
  startPhase(1, [captured] {
    bool ready = false;
    if (captured->snapshot) {
      zarn_common_cache_snapshot_release_retired(captured->snapshot.get());
      ready = zarn_common_cache_snapshot_reserve(captured->snapshot.get()) == 1;
    }
    return QVariantMap{{QStringLiteral("ready"), ready}};
  });
}

void ZarnCommonCacheController::startPhase(int phase, std::function<QVariantMap()> job) {
  phase_ = phase;
  workerBusy_ = true;
  emit workerBusyChanged();
  auto promise = std::make_shared<QPromise<QVariantMap>>();
  QFuture<QVariantMap> future = promise->future();
  promise->start();
  pool_.start([promise, job = std::move(job)]() mutable {
    promise->addResult(job());
    // The job's captures go here, on the worker, before the watcher hears.
    job = nullptr;
    promise->finish();
  });
  // A job that has already finished is still reported, because the watcher replays the future's
  // state through the event loop.
  watcher_->setFuture(future);
}

void ZarnCommonCacheController::onJobFinished() {
  const QFuture<QVariantMap> future = watcher_->future();
  const QVariantMap result = future.resultCount() > 0 ? future.result() : QVariantMap();
  workerBusy_ = false;
  emit workerBusyChanged();
  const int phase = phase_;
  // Cleared before the branches, since continueSnapshot and finishBuild can start the next phase
  // and set it again. Phase 3 matches neither branch and ends the chain.
  phase_ = 0;
  if (phase == 1) {
    if (result.value(QStringLiteral("ready")).toBool()) {
      continueSnapshot();
    } else {
      finishBuild(false);
    }
  } else if (phase == 2) {
    finishBuild(result.value(QStringLiteral("built")).toBool());
  }
}

bool ZarnCommonCacheController::buildIsCurrent() const {
  return buildState_ && buildState_->generation == generation_ && buildState_->libraryRevision == libraryRevision_ &&
         buildState_->wordLimit == wordLimit_ && !restoring_ && !indexing_;
}

void ZarnCommonCacheController::continueSnapshot() {
  if (!buildState_) return;
  if (!buildIsCurrent() || core_ == nullptr || !buildState_->snapshot) {
    finishBuild(false);
    return;
  }
  const int copied = zarn_core_common_cache_snapshot_continue(core_, buildState_->snapshot.get(),
                                                              commonCacheSliceSize(buildState_->songCount));
  // Positive means songs were copied and more may remain, negative is a failure, and 0 ends the
  // copying and leads to phase 2.
  if (copied > 0) {
    QTimer::singleShot(0, this, &ZarnCommonCacheController::continueSnapshot);
    return;
  }
  if (copied < 0) {
    finishBuild(false);
    return;
  }
  std::shared_ptr<CommonCacheBuildState> captured = buildState_;
  startPhase(2, [captured] {
    const bool built = captured->songCount == 0 ||
                       zarn_common_cache_snapshot_build(captured->snapshot.get(), captured->wordLimit) == 1;
    return QVariantMap{{QStringLiteral("built"), built}};
  });
}

void ZarnCommonCacheController::finishBuild(bool built) {
  if (!buildState_) return;
  running_ = false;
  const bool rerunPending = rerunPending_;
  rerunPending_ = false;
  // Publishing needs the snapshot, so it comes before buildState_ is moved away. An empty library
  // skips the call and counts as published.
  const bool published = buildState_->songCount == 0 ||
                         (core_ != nullptr && zarn_core_publish_common_cache(core_, buildState_->snapshot.get()) == 1);
  CommonCacheFinishResult finish;
  finish.current = buildIsCurrent();
  finish.succeeded = finish.current && built && published;
  finish.rerun = rerunPending || (wordLimit_ != buildState_->wordLimit && !restoring_ && !indexing_);
  if (finish.current) {
    if (buildState_->songCount == 0) {
      finish.message = QStringLiteral("No songs to cache");
    } else {
      finish.message = finish.succeeded ? QStringLiteral("Common filename cache ready")
                                        : QStringLiteral("Common filename cache build failed");
    }
  }
  finish.detail = QStringLiteral("%1 songs").arg(buildState_->songCount);
  const double elapsed = static_cast<double>(buildState_->timer.nsecsElapsed()) / 1e6;
  emit finished(finish, elapsed);

  // The snapshot and the core's intermediate data are freed on the worker.
  std::shared_ptr<CommonCacheBuildState> last = std::move(buildState_);
  buildState_.reset();
  startPhase(3, [last]() mutable {
    last.reset();
    return QVariantMap();
  });

  if (finish.rerun) {
    // Deferred so that the stored values are read when the timer fires, which lets the inputs of a
    // later request take effect.
    QTimer::singleShot(0, this, [this] {
      request(core_, libraryRevision_, wordLimit_, songCount_, false, restoring_, indexing_);
    });
  }
}

}  // namespace zarn::qtquick
