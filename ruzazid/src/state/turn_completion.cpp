// The end of a singer's turn and the start of the next: recording the
// performance, moving the singer to the bottom, resetting the transport,
// continuing the rotation, and music between singers.
#include <QDateTime>
#include <QTimer>
#include <QVariantAnimation>

#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {

// Records a turn only if it was started and not yet completed, so a second call for the same turn
// just resets the transport again. The filler music resumes unless the next singer's song really
// starts.
void ZarnQtQuickOperatorState::completeCurrentPerformance(const QString& statusText) {
  zarn_core* context = core();
  if (context == nullptr) return;
  zarn_core_stop(context);
  currentPerformanceArmed_ = false;
  QString text = statusText;
  bool recorded = false;
  if (performanceStarted_ && !currentPerformanceCompleted_) {
    // These are read before zarn_core_advance so that they describe the turn that is ending.
    const int singer = zarn_core_current_singer_id(context);
    const int selected = selectedSingerId();
    const int count = zarn_core_singer_count(context);
    // On failure performanceStarted_ stays true, so a later call tries to record again, and
    // recorded stays false, so the rotation does not continue.
    if (zarn_core_advance(context) != 1) {
      text = tr("Could not save performance history");
      currentPerformanceCompleted_ = false;
    } else {
      recorded = true;
      resetSessionTimeline();
      // A singer already last is left alone: with 4 singers that is index 3. beginTimelineAction
      // comes last in the test, so no action is opened without a move to put in it.
      if (!moveSingerToBottomWhenLive_ && singer > 0 && count > 1 &&
          zarn_core_singer_id(context, count - 1) != singer && beginTimelineAction()) {
        if (zarn_core_move_singer_before(context, singer, 0) == 1) commitTimelineAction(tr("Complete singer rotation"));
        else cancelTimelineAction();
      }
      selectSingerById(selected);
      currentPerformanceCompleted_ = true;
      performanceStarted_ = false;
    }
  }
  // The transport goes back to the start of the media.
  if (seekTimer_ != nullptr) seekTimer_->stop();
  // Cleared along with the stopped timer, whose timeout would otherwise seek the rewound media to
  // the old target.
  pendingSeekMilliseconds_ = 0;
  playbackPositionMilliseconds_ = 0;
  lastPlaybackStopAt_ = QDateTime::currentMSecsSinceEpoch();
  audiencePlaybackProgress_ = 0;
  lastRequestedCdgFrame_ = -1;
  emit seekRequested(0);
  emit playbackProgressChanged();

  status_ = text;
  playbackStatus_ = QString::fromUtf8(zarn_core_playback_status(context));
  if (autosaveArmed_ && !recoveryProtected_ && recoverySaveTimer_ != nullptr) recoverySaveTimer_->start();
  publishPlaybackControlState();
  refreshPublishedState();

  // The advance changes the queue, so it stands last and runs only when the earlier conditions
  // hold.
  if (recorded && autoplayContinuation_ && ensureEventChangeAllowed() && advanceToNextEligibleSinger()) {
    selectSingerById(zarn_core_current_singer_id(context));
    refreshRotationProjection(false);
    playPause();
    // Returning here leaves autoplayContinuation_ set, so the following turn can continue in the
    // same way.
    if (playbackStatus_ == QLatin1String("playing")) return;
  }
  autoplayContinuation_ = false;
  resumeFillerAfterRuzazid();
}

// Returns true only when the next singer's song has been made current. Skipped singers that were
// passed go to the bottom and become Ready again, even when nobody else is eligible; that case
// gets a timeline action of its own and returns false.
bool ZarnQtQuickOperatorState::advanceToNextEligibleSinger() {
  zarn_core* context = core();
  if (context == nullptr) return false;
  const RotationStepResult step = computeRotationStep();
  if (step.nextSingerId > 0) {
    const int loadedSinger = zarn_core_current_singer_id(context);
    const bool loaded = zarn_core_current_song_id(context) > 0 && !currentPerformanceCompleted_;
    // Advancing would record whatever is loaded as sung: a song that never
    // started goes back to the head of the queue instead, and a started one
    // moves its singer on as a finished turn does.
    if (currentSingerAwayWhileStopped() || (loaded && !performanceStarted_)) {
      if (zarn_core_activate_queue_entry(context, firstQueueEntryOfSinger(step.nextSingerId)) != 1) return false;
    } else {
      if (zarn_core_advance_for_singer(context, step.nextSingerId) != 1) return false;
      const int count = zarn_core_singer_count(context);
      if (loaded && !moveSingerToBottomWhenLive_ && loadedSinger > 0 && count > 1 &&
          zarn_core_singer_id(context, count - 1) != loadedSinger)
        zarn_core_move_singer_before(context, loadedSinger, 0);
    }
  }
  if (step.nextSingerId == 0 && step.passedSkippedIds.isEmpty()) return false;
  if (step.nextSingerId == 0 && !beginTimelineAction()) return false;
  const int keep = selectedSingerId();
  // Moving them one by one keeps their order: passed singers 4 and 9 end up last as 4, 9.
  for (const qint32 id : step.passedSkippedIds) {
    zarn_core_move_singer_before(context, id, 0);
    singerStates_.insert(id, QStringLiteral("Ready"));
  }
  if (keep > 0) selectSingerById(keep);
  if (!step.passedSkippedIds.isEmpty()) scheduleSettingsSave(false);
  if (step.nextSingerId == 0) {
    commitTimelineAction(tr("Skip singer turn"));
    return false;
  }
  // The new turn is armed but not started, so completing it now would record nothing.
  pendingTopQueueId_ = 0;
  currentPerformanceArmed_ = true;
  performanceStarted_ = false;
  currentPerformanceCompleted_ = false;
  playbackPositionMilliseconds_ = 0;
  playbackDurationMilliseconds_ = 0;
  currentMediaReloadPending_ = true;
  resetSessionTimeline();
  return true;
}

// QVariantAnimation does not emit finished when stopped midway, so finishAutomaticTransition does
// not run and both flags must be cleared here. The crossfader stays where the last step left it.
void ZarnQtQuickOperatorState::stopAutomaticTransition() {
  if (crossfadeAnimation_ != nullptr) crossfadeAnimation_->stop();
  fillerAutomaticTransitionInProgress_ = false;
  filler_.automaticTransitionInProgress = false;
}

}  // namespace zarn::qtquick
