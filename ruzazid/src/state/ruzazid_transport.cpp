// The karaoke transport: play, pause, resume, stop and finish of the loaded
// performance, its start position inside the playable window, and the
// announcement of changed control values. The core holds the performance
// and its playback state; the flags here say whether the loaded
// performance is cued, started or completed.
#include <QTimer>
#include <QVariantAnimation>

#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

const QString kPlaying = QStringLiteral("playing");
const QString kPaused = QStringLiteral("paused");
const QString kStopped = QStringLiteral("stopped");

QString coreStatus(zarn_core* context) {
  const char* text = zarn_core_playback_status(context);
  return text != nullptr ? QString::fromUtf8(text) : QString();
}

// A deck that is paused or stopped fails this test, so fadeFillerForRuzazid leaves its status
// alone.
bool fadesForRuzazid(const QString& status) {
  return status == QLatin1String("playing") || status == QLatin1String("fadingIn") ||
         status == QLatin1String("fadingOut");
}

}  // namespace

// One button with two paths. A performance that is playing, or paused midway, is toggled and only
// its singer's row is patched. Otherwise a start is prepared: pick the entry, check its media,
// perhaps wait for the silence measurement, set the position, then play. Each refusal on the start
// path returns before the started and completed flags change.
void ZarnQtQuickOperatorState::playPause() {
  writeSessionTraceEvent(QStringLiteral("operator.playPause"),
                         {{QStringLiteral("playback"), playbackStatus_},
                          {QStringLiteral("queue"), static_cast<int>(queueRows_.size())},
                          {QStringLiteral("selected"), selectedSingerIndex_}});
  zarn_core* context = core();
  if (context == nullptr) return;
  QString current = coreStatus(context);

  // Paused alone is not enough to resume: a paused song that was never started, or is already
  // completed, takes the start path below. Playing always means pause.
  const bool toggle = current == kPlaying || (current == kPaused && performanceStarted_ && !currentPerformanceCompleted_);
  if (toggle) {
    if (current == kPlaying) {
      zarn_core_pause(context);
    } else if (zarn_core_play(context) == 0) {
      return;
    }
    // current still holds the status from before the toggle, so paused here means the song has
    // just resumed.
    if (current == kPaused) fadeFillerForRuzazid();
    playbackStatus_ = coreStatus(context);
    status_ = playbackStatus_ == kPlaying ? QStringLiteral("Playback resumed") : QStringLiteral("Playback paused");
    scheduleRecoverySave();
    publishPlaybackControlState();
    const int singerId = zarn_core_current_singer_id(context);
    // Patches the one matching row instead of rebuilding the list. toMap() gives a copy, so the
    // row must be written back, and the revision rises only when a singer matched.
    for (QVariant& value : singerStateRows_) {
      QVariantMap row = value.toMap();
      if (row.value(QStringLiteral("id")).toInt() != singerId) continue;
      row.insert(QStringLiteral("badge"), playbackStatus_ == kPlaying ? QStringLiteral("LIVE") : QStringLiteral("PAUSED"));
      value = row;
      ++singerRowsRevision_;
      break;
    }
    publishSingerRows();
    return;
  }

  if (!ensureEventChangeAllowed()) return;
  const bool away = currentSingerAwayWhileStopped();
  if (current == kStopped && pendingTopQueueId_ > 0 && !away) {
    const int entryId = pendingTopQueueId_;
    // Cleared before the search, so the request is used once even if its entry has left the queue.
    pendingTopQueueId_ = 0;
    const int count = zarn_core_queue_count(context);
    for (int n = 0; n < count; ++n) {
      if (zarn_core_queue_entry_id(context, n) != entryId) continue;
      activateQueueEntryNow(entryId, zarn_core_queue_entry_singer_id(context, n),
                            zarn_core_queue_entry_song_id(context, n), false, {});
      break;
    }
    // Activation can change the playback state, and the checks below depend on it.
    current = coreStatus(context);
  }
  // A stopped song is replayed only while armed, which stopPlayback sets. Without a song, after
  // completion, or with the singer away, the next eligible singer is brought up first.
  if (zarn_core_current_song_id(context) < 1 || (current == kStopped && !currentPerformanceArmed_) ||
      currentPerformanceCompleted_ || away) {
    if (!advanceToNextEligibleSinger()) {
      status_ = QStringLiteral("No eligible singer has a queued song");
      emit changed();
      return;
    }
  }
  // The song whose media could not be prepared is not started: its error
  // stays in view until other media is loaded.
  if (!mediaPreparationError_.isEmpty() && !failedMediaPath_.isEmpty() &&
      QString::fromUtf8(zarn_core_current_path(context)) == failedMediaPath_) {
    status_ = mediaPreparationError_;
    emit changed();
    return;
  }

  const char* graphics = zarn_core_current_cdg_path(context);
  const bool hasGraphics = graphics != nullptr && *graphics != 0;
  // Only a start from stopped can be held; a paused song goes on without waiting. The hold returns
  // before the core plays, and stopPlayback cancels it by clearing gapKillerStartPending_.
  if (current == kStopped && gapKillerEnabled_ && hasGraphics) {
    refreshRotationProjection(false);
    // Held only while something will release it: a measurement, or the
    // song's bytes still being read (their arrival starts one).
    if (gapKillerAnalysing_ || (currentMediaDevice() == nullptr && !pendingMediaPath_.isEmpty())) {
      gapKillerStartPending_ = true;
      gapKillerPendingPath_ = currentPath_;
      status_ = QStringLiteral("Vor Ediduv: checking opening silence\u2026");
      emit changed();
      return;
    }
  }

  const bool wasStopped = current == kStopped;
  const bool wasStarted = performanceStarted_;
  // Must come before the core plays, so the song begins at its start position. A paused song keeps
  // its place.
  if (wasStopped) resetPlaybackPosition(performanceStartPosition());
  if (zarn_core_play(context) == 0) {
    status_ = QStringLiteral("Queue a song before playback");
    emit changed();
    return;
  }
  if (wasStopped) playbackStartedAt_ = effectsNow();
  currentPerformanceArmed_ = false;
  performanceStarted_ = true;
  currentPerformanceCompleted_ = false;

  // wasStarted was read before the flag was set, so the move happens on the first start only. A
  // restart after stopPlayback, which leaves performanceStarted_ set, does not move the singer
  // again.
  if (!wasStarted && moveSingerToBottomWhenLive_) {
    // Remembered by id, because the move shifts list positions and an index could then point at
    // another singer.
    const int selected = selectedSingerId();
    const int live = zarn_core_current_singer_id(context);
    const int singers = zarn_core_singer_count(context);
    if (live > 0 && singers > 1 && zarn_core_singer_id(context, singers - 1) != live) {
      // If no timeline action can be opened, the singer stays put rather than being moved without
      // an undo entry.
      if (beginTimelineAction()) {
        if (zarn_core_move_singer_before(context, live, 0) != 0)
          commitTimelineAction(QStringLiteral("Move live singer to bottom"));
        else
          cancelTimelineAction();
      }
      selectSingerById(selected);
    }
  }

  fadeFillerForRuzazid();
  status_ = QStringLiteral("Playback started");
  playbackStatus_ = coreStatus(context);
  scheduleRecoverySave();
  publishPlaybackControlState();
  refreshPublishedState();
}

void ZarnQtQuickOperatorState::stopPlayback() {
  // These are cleared ahead of the core check, so a waiting start is dropped even when there is no
  // core.
  autoplayContinuation_ = false;
  gapKillerStartPending_ = false;
  writeSessionTraceEvent(QStringLiteral("operator.stopPlayback"),
                         {{QStringLiteral("playback"), playbackStatus_},
                          {QStringLiteral("queue"), static_cast<int>(queueRows_.size())},
                          {QStringLiteral("selected"), selectedSingerIndex_}});
  zarn_core* context = core();
  if (context == nullptr) return;
  // Read before the stop, so the selection returns to the singer who was live.
  const int live = zarn_core_current_singer_id(context);
  zarn_core_stop(context);
  if (live > 0) selectSingerById(live);
  // Arming lets the next playPause restart this same song instead of advancing.
  currentPerformanceArmed_ = true;
  currentPerformanceCompleted_ = false;
  playbackStartedAt_ = 0;
  resetPlaybackPosition(performanceStartPosition());
  status_ = QStringLiteral("Playback stopped");
  playbackStatus_ = coreStatus(context);
  scheduleRecoverySave();
  publishPlaybackControlState();
  refreshPublishedState();
  resumeFillerAfterRuzazid();
}

void ZarnQtQuickOperatorState::finishCurrentPlayback() {
  zarn_core* context = core();
  if (context == nullptr) return;
  completeCurrentPerformance(zarn_core_current_song_id(context) >= 1 ? QStringLiteral("Playback finished")
                                                                      : QStringLiteral("No current playback"));
}

double ZarnQtQuickOperatorState::performanceStartPosition() const {
  // The measured start replaces the configured skip; the two are not added.
  if (gapKillerEnabled_ && !loadedCdgPath_.isEmpty()) return clampToPlayableWindow(gapKillerStartMilliseconds_);
  // The skip is limited to 0 to 10 seconds: 12 gives 10000 ms, and -3 gives 0, before the window
  // is applied.
  return clampToPlayableWindow(std::clamp(ruzazidSkipSeconds_, 0, 10) * 1000.0);
}

double ZarnQtQuickOperatorState::clampToPlayableWindow(double positionMilliseconds) const {
  // An end below the start means the window has no upper limit. With start 2000 and end -1, 500
  // becomes 2000 and 90000 stays. The early return also keeps std::clamp from getting reversed
  // bounds, which is undefined.
  if (ultraStarEndMs_ < ultraStarStartMs_) return std::max(positionMilliseconds, ultraStarStartMs_);
  return std::clamp(positionMilliseconds, ultraStarStartMs_, ultraStarEndMs_);
}

bool ZarnQtQuickOperatorState::finishAtPlayableWindowEnd(double positionMilliseconds) {
  // The negated comparison also rejects NaN, so an unknown position never finishes a song.
  if (ultraStarEndMs_ < 0 || !(positionMilliseconds >= ultraStarEndMs_) || playbackStatus_ != kPlaying) return false;
  finishCurrentPlayback();
  return true;
}

void ZarnQtQuickOperatorState::resetPlaybackPosition(double positionMilliseconds) {
  // Drops a seek still waiting on the timer, which could otherwise override the new position.
  seekTimer_->stop();
  pendingSeekMilliseconds_ = 0;
  playbackPositionMilliseconds_ = positionMilliseconds;
  lastProgressPublishAt_ = effectsNow();
  audiencePlaybackProgress_ = 0;
  requestCdgFrame(positionMilliseconds);
  emit seekRequested(positionMilliseconds);
  emit playbackProgressChanged();
}

void ZarnQtQuickOperatorState::fadeFillerForRuzazid() {
  cancelFillerAutomaticTransition();
  // A deck the operator started by hand keeps playing under the song.
  if (!fillerDeckAManualStart_ && fadesForRuzazid(fillerDeckAStatus_)) {
    fillerDeckAStatus_ = QStringLiteral("fadingOut");
    // The deck status is held in two places, which must change together.
    filler_.deckA.status = fillerDeckAStatus_;
  }
  if (!fillerDeckBManualStart_ && fadesForRuzazid(fillerDeckBStatus_)) {
    fillerDeckBStatus_ = QStringLiteral("fadingOut");
    filler_.deckB.status = fillerDeckBStatus_;
  }
}

}  // namespace zarn::qtquick
