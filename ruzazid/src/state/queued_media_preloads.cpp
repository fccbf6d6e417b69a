// The next queued songs read ahead into memory, so the next performance
// starts at once. Each read holds 256 MiB of the preload budget it shares
// with the music decks until its completion gives it back; the reads run
// one at a time on the Preload lane, and each completion lets the next
// wanted song start.
#include <QTimer>

#include <atomic>

#include "playback/bounded_media_read.h"
#include "playback/media_source_rules.h"
#include "playback/queued_preload_choice.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {
namespace {

constexpr int kQueuedPreloadSongs = 10;
constexpr qint64 kPreloadRetryMilliseconds = 5000;
constexpr int kKaraokeLane = 0;

std::atomic_bool decodingHeld{false};

}  // namespace

bool ZarnQtQuickOperatorState::queuedMediaDecodingHeld() { return decodingHeld.load(); }

void ZarnQtQuickOperatorState::holdQueuedMediaDecoding() { decodingHeld.store(true); }

void ZarnQtQuickOperatorState::releaseQueuedMediaDecoding() {
  if (!decodingHeld.exchange(false)) return;
  requestPreloadRefresh();
  loadNextQueueDuration();
  refreshSoundboardClips();
}

void ZarnQtQuickOperatorState::scheduleQueuedMediaPreloads(const QStringList& paths) {
  if (shuttingDown_.load()) return;
  QueuedPreloadChoice choice = selectQueuedPreloadPaths(paths, kQueuedPreloadSongs);
  queuedPreloadWantedList_ = std::move(choice.list);
  queuedPreloadWanted_ = std::move(choice.set);

  for (auto job = queuedPreloadJobs_.begin(); job != queuedPreloadJobs_.end();) {
    if (queuedPreloadWanted_.contains(job.key())) {
      ++job;
      continue;
    }
    job.value()->store(true);
    job = queuedPreloadJobs_.erase(job);
  }
  for (auto failed = queuedPreloadFailedAt_.begin(); failed != queuedPreloadFailedAt_.end();)
    failed = queuedPreloadWanted_.contains(failed.key()) ? std::next(failed) : queuedPreloadFailedAt_.erase(failed);
  queuedPreloadCache_.keepOnly(queuedPreloadWantedList_);
  if (queuedMediaDecodingHeld()) return;

  const qint64 now = effectsNow();
  for (const QString& path : std::as_const(queuedPreloadWantedList_)) {
    if (queuedPreloadCache_.contains(path) || queuedPreloadJobs_.contains(path)) continue;
    const auto failed = queuedPreloadFailedAt_.constFind(path);
    if (failed != queuedPreloadFailedAt_.constEnd() && now - *failed < kPreloadRetryMilliseconds) continue;
    // The song the player already holds costs no read.
    if (path == preloadedMediaPath_ && !preloadedMediaBytes_.isEmpty()) {
      queuedPreloadCache_.store(path, preloadedMediaBytes_);
      continue;
    }
    // Later songs wait for a completion to give memory back.
    if (!reserveMediaPreloadMemory(kKaraokeLane)) return;
    const MediaCancelFlag flag = std::make_shared<std::atomic_bool>(false);
    queuedPreloadJobs_.insert(path, flag);
    runMediaCheck([path, flag] { return readPlaybackAudioFile(path, kPlaybackMediaByteLimit, flag); },
                  [this, path, flag](const QVariantMap& result) { completeQueuedPreload(path, flag, result); },
                  ZarnMediaWorkQueue::Preload, flag);
  }
}

void ZarnQtQuickOperatorState::completeQueuedPreload(const QString& path, const MediaCancelFlag& flag,
                                                     const QVariantMap& result) {
  releaseMediaPreloadMemory(kKaraokeLane);
  // A newer job for the path, or none, makes this result stale.
  if (queuedPreloadJobs_.value(path) == flag) {
    queuedPreloadJobs_.remove(path);
    if (!flag->load() && queuedPreloadWanted_.contains(path)) {
      const bool ok = result.value(QStringLiteral("ok")).toBool();
      if (ok) {
        queuedPreloadCache_.store(path, result.value(QStringLiteral("bytes")).toByteArray());
        queuedPreloadFailedAt_.remove(path);
      } else {
        queuedPreloadFailedAt_.insert(path, effectsNow());
      }
      writeSessionTraceEvent(QStringLiteral("media.preload.result"),
                             {{QStringLiteral("path"), traceFileName(path)},
                              {QStringLiteral("ok"), ok},
                              {QStringLiteral("reason"), result.value(QStringLiteral("reason")).toString()},
                              {QStringLiteral("cachedBytes"), queuedPreloadCache_.totalBytes()}});
    }
  }
  requestPreloadRefresh();
}

void ZarnQtQuickOperatorState::requestPreloadRefresh() {
  if (shuttingDown_.load() || preloadRefreshPending_) return;
  preloadRefreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    preloadRefreshPending_ = false;
    if (shuttingDown_.load()) return;
    scheduleQueuedMediaPreloads(queuedPreloadWantedList_);
    scheduleFillerMediaPreloads();
  });
}

}  // namespace zarn::qtquick
