// The rotation steps the transport hands a performance to: cueing the next
// eligible singer's song, making a queue entry the loaded performance, and
// completing a turn. Only what the transport relies on is here.
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {

// The selection is kept as an index, which stops pointing at the same singer when the order
// changes. Callers therefore save the id first and restore it here. An unknown or non-positive id
// leaves the selection alone.
void ZarnQtQuickOperatorState::selectSingerById(int singerId) {
  if (singerId <= 0 || core() == nullptr) return;
  const int count = zarn_core_singer_count(core());
  for (int n = 0; n < count; ++n) {
    if (zarn_core_singer_id(core(), n) != singerId) continue;
    setSelectedSingerIndex(n);
    return;
  }
}

// The request is traced before the checks, so refused ones show up too. If the core rejects the
// entry, no flag changes.
void ZarnQtQuickOperatorState::activateQueueEntryNow(int queueEntryId, int singerId, int songId, bool play,
                                                     const QString& request) {
  writeSessionTraceEvent(QStringLiteral("playback.load"), {{QStringLiteral("entry"), queueEntryId},
                                                           {QStringLiteral("singer"), singerId},
                                                           {QStringLiteral("song"), songId},
                                                           {QStringLiteral("request"), request}});
  if (!ensureEventChangeAllowed()) return;
  if (zarn_core_activate_queue_entry(core(), queueEntryId) == 0) return;
  currentPerformanceArmed_ = true;
  // This lets selectedSingerReadyForPlayback accept the loaded performance even when its singer is
  // not next in turn.
  currentPerformanceReadied_ = true;
  performanceStarted_ = false;
  currentPerformanceCompleted_ = false;
  if (play) playPause();
}

// Loads the singer's first queue entry without starting it; playing is left to the caller. A false
// return comes before any of the flags or times are touched.
bool ZarnQtQuickOperatorState::cueNextEligiblePerformance() {
  zarn_core* context = core();
  if (context == nullptr) return false;
  const int singerId = nextEligibleSingerId();
  if (singerId <= 0) return false;
  int entryId = 0;
  const int count = zarn_core_queue_count(context);
  for (int n = 0; n < count && entryId == 0; ++n) {
    if (zarn_core_queue_entry_singer_id(context, n) == singerId) entryId = zarn_core_queue_entry_id(context, n);
  }
  if (entryId == 0) return false;
  const int selected = selectedSingerId();
  if (zarn_core_activate_queue_entry(context, entryId) == 0) return false;
  selectSingerById(selected);
  currentPerformanceArmed_ = true;
  pendingTopQueueId_ = 0;
  performanceStarted_ = false;
  currentPerformanceCompleted_ = false;
  // Otherwise the finished song's times would stand beside the new one until the next progress
  // report.
  playbackPositionMilliseconds_ = 0;
  playbackDurationMilliseconds_ = 0;
  resetSessionTimeline();
  return true;
}

// Stops the core, saves the turn if one was started, publishes the result, and only then tries to
// chain the next performance.
void ZarnQtQuickOperatorState::completeCurrentPerformance(const QString& message) {
  zarn_core* context = core();
  if (context == nullptr) return;
  QString text = message;
  zarn_core_stop(context);
  currentPerformanceArmed_ = false;
  bool saved = false;
  if (performanceStarted_ && !currentPerformanceCompleted_) {
    // The singer, the selection and the count are read first because advancing may change them.
    const int singerId = zarn_core_current_singer_id(context);
    const int selected = selectedSingerId();
    const int singers = zarn_core_singer_count(context);
    if (zarn_core_advance(context) != 0) {
      saved = true;
      resetSessionTimeline();
      // With singers 5, 8 and 9, a finished turn of 5 leads to a move, while 9 is already last and
      // stays put.
      if (!moveSingerToBottomWhenLive_ && singers >= 2 && singerId > 0 &&
          zarn_core_singer_id(context, singers - 1) != singerId && beginTimelineAction()) {
        if (zarn_core_move_singer_before(context, singerId, 0) != 0)
          commitTimelineAction(QStringLiteral("Complete singer rotation"));
        else
          cancelTimelineAction();
      }
      selectSingerById(selected);
      currentPerformanceCompleted_ = true;
      performanceStarted_ = false;
    } else {
      // Both turn flags keep their values here, so a later call can try the save again.
      text = QStringLiteral("Could not save performance history");
    }
  }
  resetPlaybackPosition(0);
  status_ = text;
  playbackStatus_ = QString::fromUtf8(zarn_core_playback_status(context));
  scheduleRecoverySave();
  publishPlaybackControlState();
  refreshPublishedState();

  // Cueing stands last because it replaces the loaded performance; the earlier conditions must
  // hold first.
  if (saved && autoplayContinuation_ && ensureEventChangeAllowed() && cueNextEligiblePerformance()) {
    selectSingerById(zarn_core_current_singer_id(context));
    refreshRotationProjection(false);
    playPause();
    // Returning here keeps the continuation flag set for the following turn. A start that did not
    // take clears it.
    if (playbackStatus_ == QLatin1String("playing") || gapKillerStartPending_) return;
  }
  autoplayContinuation_ = false;
  resumeFillerAfterRuzazid();
}

void ZarnQtQuickOperatorState::finishDurationProbe(qint64 milliseconds) {
  writeSessionTraceEvent(QStringLiteral("duration.finish"),
                         {{QStringLiteral("generation"), durationProbeGeneration_},
                          {QStringLiteral("milliseconds"), milliseconds}});
  // Raised even when the probe found no length; only a positive length with a known path is
  // stored.
  ++durationProbeGeneration_;
  if (milliseconds > 0 && !durationProbePath_.isEmpty()) {
    mediaDurations_.insert(durationProbePath_, milliseconds);
    ++durationsRevision_;
  }
  durationProbePath_.clear();
  if (durationProbePlayer_ != nullptr) {
    durationProbePlayer_->stop();
    durationProbePlayer_->setSourceBytes(QByteArray());
  }
  rebuildQueueDurations();
  emit changed();
}

}  // namespace zarn::qtquick
