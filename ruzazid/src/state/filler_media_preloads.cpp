// Music tracks read ahead into memory for both decks: the upcoming tracks
// of the playlist are read one job each on the Preload lane into a bounded
// cache, within a memory budget shared with the karaoke preloads.
#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include "music/filler_track_choice.h"
#include "playback/bounded_media_read.h"
#include "playback/media_source_rules.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

namespace {

constexpr int kFillerPreloadTracks = 16;
constexpr qint64 kFillerRetryMilliseconds = 5000;
constexpr qint64 kAllMediaInMemory = 1342177280;  // 1280 MiB

}  // namespace

// Room for one more read of at most 256 MiB on a lane (0 karaoke, 1 music):
// the lane's cap is (lane + 2) x 256 MiB, all media together 1280 MiB.
bool ZarnQtQuickOperatorState::reserveMediaPreloadMemory(int lane) {
  const qint64 laneCached = lane == 0 ? queuedPreloadCache_.totalBytes() : fillerPreloadCache_.totalBytes();
  if (preloadReservedByLane_[lane] + kPlaybackMediaByteLimit + laneCached > (lane + 2) * kPlaybackMediaByteLimit)
    return false;
  // Shared byte arrays count once.
  QSet<const char*> counted;
  qint64 held = 0;
  const auto count = [&](const QByteArray& bytes) {
    if (bytes.isEmpty() || counted.contains(bytes.constData())) return;
    counted.insert(bytes.constData());
    held += bytes.size();
  };
  for (const QString& path : queuedPreloadCache_.order()) count(queuedPreloadCache_.value(path));
  for (const QString& path : fillerPreloadCache_.order()) count(fillerPreloadCache_.value(path));
  count(preloadedMediaBytes_);
  for (const FillerMediaSource& deck : fillerMediaSources_) count(deck.preloadedBytes);
  if (held + preloadReservedTotal_ + kPlaybackMediaByteLimit > kAllMediaInMemory) return false;
  preloadReservedTotal_ += kPlaybackMediaByteLimit;
  preloadReservedByLane_[lane] += kPlaybackMediaByteLimit;
  return true;
}

void ZarnQtQuickOperatorState::releaseMediaPreloadMemory(int lane) {
  preloadReservedTotal_ = std::max<qint64>(0, preloadReservedTotal_ - kPlaybackMediaByteLimit);
  preloadReservedByLane_[lane] = std::max<qint64>(0, preloadReservedByLane_[lane] - kPlaybackMediaByteLimit);
}

void ZarnQtQuickOperatorState::scheduleFillerMediaPreloads() {
  if (shuttingDown_.load()) return;
  const QStringList wanted = upcomingFillerTracks(filler_.tracks, fillerDeckAPath_, fillerDeckBPath_,
                                                  filler_.deckA.index, filler_.deckB.index, kFillerPreloadTracks);
  const QSet<QString> wantedSet(wanted.cbegin(), wanted.cend());
  fillerPreloadWanted_ = wantedSet;
  for (auto job = fillerPreloadJobs_.begin(); job != fillerPreloadJobs_.end();) {
    if (wantedSet.contains(job.key())) {
      ++job;
      continue;
    }
    job.value()->store(true);
    job = fillerPreloadJobs_.erase(job);
  }
  for (auto attempt = fillerPreloadFailedAt_.begin(); attempt != fillerPreloadFailedAt_.end();)
    attempt = wantedSet.contains(attempt.key()) ? std::next(attempt) : fillerPreloadFailedAt_.erase(attempt);
  fillerPreloadCache_.keepOnly(wanted);

  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  for (const QString& path : wanted) {
    if (fillerPreloadCache_.contains(path) || fillerPreloadJobs_.contains(path)) continue;
    const auto failed = fillerPreloadFailedAt_.constFind(path);
    if (failed != fillerPreloadFailedAt_.constEnd() && now - *failed < kFillerRetryMilliseconds) continue;
    bool held = false;
    for (const FillerMediaSource& deck : fillerMediaSources_) {
      if (deck.preloadedPath == path && !deck.preloadedBytes.isEmpty()) {
        fillerPreloadCache_.store(path, deck.preloadedBytes);
        held = true;
        break;
      }
    }
    if (held) continue;
    if (!reserveMediaPreloadMemory(1)) return;
    const MediaCancelFlag flag = std::make_shared<std::atomic_bool>(false);
    fillerPreloadJobs_.insert(path, flag);
    runMediaCheck([path, flag] { return readBoundedMediaFile(path, kPlaybackMediaByteLimit, flag); },
                  [this, path, flag](const QVariantMap& result) { completeFillerPreload(path, flag, result); },
                  ZarnMediaWorkQueue::Preload, flag);
  }
}

void ZarnQtQuickOperatorState::completeFillerPreload(const QString& path, const MediaCancelFlag& flag,
                                                     const QVariantMap& result) {
  releaseMediaPreloadMemory(1);
  // Only the current job of a still-wanted track counts; a newer job for
  // the path, or none, makes this result stale.
  if (fillerPreloadJobs_.value(path) == flag) {
    fillerPreloadJobs_.remove(path);
    if (!flag->load() && fillerPreloadWanted_.contains(path)) {
      const bool ok = result.value(QStringLiteral("ok")).toBool();
      if (ok) {
        fillerPreloadCache_.store(path, result.value(QStringLiteral("bytes")).toByteArray());
        fillerPreloadFailedAt_.remove(path);
        for (const bool deckA : {true, false}) {
          const QString current = deckA ? fillerDeckAPath_ : fillerDeckBPath_;
          if (!current.isEmpty() && QFileInfo(current).absoluteFilePath() == path)
            activateFillerMediaBufferForDeck(deckA, false);
        }
      } else {
        fillerPreloadFailedAt_.insert(path, QDateTime::currentMSecsSinceEpoch());
      }
      writeSessionTraceEvent(QStringLiteral("filler.preload.result"),
                             {{QStringLiteral("path"), traceFileName(path)},
                              {QStringLiteral("ok"), ok},
                              {QStringLiteral("reason"), result.value(QStringLiteral("reason")).toString()},
                              {QStringLiteral("cachedBytes"), fillerPreloadCache_.totalBytes()}});
    }
  }
  // The reservation is back: the paths the budget held off can go now.
  requestPreloadRefresh();
}

}  // namespace zarn::qtquick
