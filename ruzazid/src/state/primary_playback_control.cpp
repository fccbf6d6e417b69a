// The operator's main Play/Stop control: start/stop protection in Safety
// Mode (a second press within the double-click window, or a confirmation
// question), the start modes (plain, recording, autoplay), the button's
// caption and question, and the karaoke panel switch.
#include <QTimer>

#include "playback/primary_playback_plan.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {
namespace {

// Paused counts as active, so a press on a paused song is treated as a Stop and the labels name
// the loaded performance. An empty or unknown status counts as inactive.
bool isActive(const QString& status) {
  return status == QLatin1String("playing") || status == QLatin1String("paused");
}

// The lookup uses the untranslated source text, and the argument goes in afterwards, so one
// translation entry serves every song. Text without an argument skips arg(), which would warn
// about a missing place marker.
QString translated(const PrimaryPlaybackTexts& text) {
  const QString source = ZarnQtQuickOperatorState::tr(text.source);
  return text.argument.isEmpty() ? source : source.arg(text.argument);
}

}  // namespace

bool ZarnQtQuickOperatorState::primaryPlaybackRecordingMode() const { return primaryPlaybackMode_ == 1; }
bool ZarnQtQuickOperatorState::primaryPlaybackAutoplayMode() const { return primaryPlaybackMode_ == 2; }

// The loaded performance while it plays, else the song Play would start.
QString ZarnQtQuickOperatorState::primaryPlaybackLabel(bool active) const {
  if (active) return performanceLabel(currentSinger_, currentTitle_);
  // One non-empty queued field is enough to use the queued pair. The armed preview row is read
  // only when both singer and title are empty.
  if (!queuedPreviewSinger_.isEmpty() || !queuedPreviewTitle_.isEmpty())
    return performanceLabel(queuedPreviewSinger_, queuedPreviewTitle_);
  const QVariantMap preview = armedPreviewRow();
  return performanceLabel(preview.value(QStringLiteral("singer")).toString(),
                          preview.value(QStringLiteral("title")).toString());
}

QString ZarnQtQuickOperatorState::primaryPlaybackButtonTitle() const {
  const bool active = isActive(playbackStatus_);
  const QString label = primaryPlaybackLabel(active);
  // The armed caption appears only while the armed action still fits the state. If a Stop was
  // armed and the song has since ended, armedActionIsStop_ is true but active is false, so the
  // normal Start caption returns.
  return translated(primaryPlaybackButtonText(active, pendingPrimaryPress_ && armedActionIsStop_ == active, label));
}

QString ZarnQtQuickOperatorState::primaryPlaybackConfirmationText() const {
  const bool active = isActive(playbackStatus_);
  const QString label = primaryPlaybackLabel(active);
  return translated(primaryPlaybackQuestionText(active, label));
}

void ZarnQtQuickOperatorState::activatePrimaryPlaybackControl() {
  const PrimaryPlaybackDecision decision =
      planPrimaryPlaybackAction({playbackStatus_, safetyMode_, startStopProtection_, pendingPrimaryPress_,
                                 armedActionIsStop_, safetyResetTimer_->isActive()});
  // The three outcomes are tested in order: ask, arm, then act. The first two return early, so
  // playback is untouched until a later press or an answer.
  if (decision.confirm) {
    // The kind of action is stored with the question, because confirmPrimaryPlaybackAction() acts
    // on this flag and doesn't run the plan again.
    armedActionIsStop_ = decision.stopAction;
    primaryQuestionOpen_ = true;
    status_ = decision.message;
    emit primaryPlaybackConfirmationRequested(decision.actionName);
    emit changed();
    return;
  }
  if (decision.arm) {
    pendingPrimaryPress_ = true;
    armedActionIsStop_ = decision.stopAction;
    primaryQuestionOpen_ = false;
    // The pending flag and this timer form the double-click window, and the plan receives both on
    // the next press.
    safetyResetTimer_->start();
    status_ = decision.message;
    emit changed();
    return;
  }
  if (decision.disarm) {
    pendingPrimaryPress_ = false;
    safetyResetTimer_->stop();
  }
  primaryQuestionOpen_ = false;
  if (decision.stop) {
    // A stop drops any start mode still waiting from startPrimaryPlayback(), so it can't leak into
    // the next plain press.
    requestedPrimaryModeSet_ = false;
    stopPlayback();
  } else if (decision.start) {
    runPrimaryStart();
  }
}

void ZarnQtQuickOperatorState::startPrimaryPlayback(bool record) {
  // A start request during a playing or paused song is ignored, since the shared control would
  // otherwise plan a Stop.
  if (isActive(playbackStatus_)) return;
  // The request overrides the stored mode for one start. Without record, autoplay (2) is kept, but
  // recording (1) becomes plain (0). The value waits here while a second press or an answer is
  // due.
  requestedPrimaryMode_ = record ? 1 : (primaryPlaybackMode_ == 2 ? 2 : 0);
  requestedPrimaryModeSet_ = true;
  activatePrimaryPlaybackControl();
}

void ZarnQtQuickOperatorState::confirmPrimaryPlaybackAction() {
  // Only an open question is answered: a second Yes (a double click on the
  // button) must not start again or pause the singer.
  if (!primaryQuestionOpen_) return;
  // The question is closed before acting, so the guard above rejects a repeated answer.
  primaryQuestionOpen_ = false;
  pendingPrimaryPress_ = false;
  safetyResetTimer_->stop();
  if (armedActionIsStop_) {
    requestedPrimaryModeSet_ = false;
    stopPlayback();
  } else {
    runPrimaryStart();
  }
}

void ZarnQtQuickOperatorState::cancelPrimaryPlaybackAction() {
  if (!primaryQuestionOpen_) return;
  clearPrimaryAction();
  status_ = QStringLiteral("Playback action cancelled");
  emit changed();
}

void ZarnQtQuickOperatorState::clearPrimaryAction() {
  primaryQuestionOpen_ = false;
  pendingPrimaryPress_ = false;
  safetyResetTimer_->stop();
  requestedPrimaryModeSet_ = false;
}

void ZarnQtQuickOperatorState::runPrimaryStart() {
  // The one-off mode wins over the stored mode and is used up here, so the next start falls back
  // to primaryPlaybackMode_.
  const int mode = requestedPrimaryModeSet_ ? requestedPrimaryMode_ : primaryPlaybackMode_;
  requestedPrimaryModeSet_ = false;
  if (mode == 1) {
    recording_->start();
    // If recording didn't arm, the song isn't started at all, so the operator never gets an
    // unrecorded take in recording mode.
    if (!recording_->armed()) return;
  } else {
    recording_->stop();
  }
  autoplayContinuation_ = mode == 2;
  playPause();
  // Continuation survives only if playback really began or a delayed start is still pending.
  // Otherwise a failed start would leave autoplay switched on.
  if (playbackStatus_ != QLatin1String("playing") && !gapKillerStartPending_) autoplayContinuation_ = false;
}

void ZarnQtQuickOperatorState::setPrimaryPlaybackAutoplayMode(bool on) {
  // Switching autoplay off must not cancel recording mode, so "off" matters only when autoplay is
  // the current mode.
  if (!on && primaryPlaybackMode_ != 2) return;
  const int mode = on ? 2 : 0;
  if (mode == primaryPlaybackMode_) return;
  primaryPlaybackMode_ = mode;
  clearPrimaryAction();
  emit changed();
}

void ZarnQtQuickOperatorState::setPrimaryPlaybackRecordingMode(bool on) {
  const int mode = on ? 1 : 0;
  if (mode == primaryPlaybackMode_) return;
  primaryPlaybackMode_ = mode;
  // An armed press or open question belonged to the old mode, so a mode change withdraws it.
  clearPrimaryAction();
  emit changed();
}

void ZarnQtQuickOperatorState::setStartStopProtection(const QString& value) {
  const QString protection = planStartStopProtection(value);
  // The planned value is compared, not the raw input, so a value that maps to the current setting
  // neither cancels a pending action nor saves.
  if (protection == startStopProtection_) return;
  startStopProtection_ = protection;
  clearPrimaryAction();
  status_ = QStringLiteral("Playback action cancelled");
  emit changed();
  status_ = QStringLiteral("Start/stop protection set to %1").arg(protection);
  saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::toggleRuzazidPanelMode() {
  // Each call moves one step through lyrics, equalizer, remote requests and back to lyrics. Lyrics
  // have no flag of their own: they show when both others are false.
  if (!equalizerVisible_ && !remoteRequestsVisible_) {
    equalizerVisible_ = true;
    remoteRequestsVisible_ = false;
    status_ = QStringLiteral("15 band EQ visible");
    emit changed();
  } else if (equalizerVisible_) {
    showRemoteRequests();
  } else {
    remoteRequestsVisible_ = false;
    equalizerVisible_ = false;
    status_ = QStringLiteral("Playback lyrics visible");
    emit changed();
  }
}

void ZarnQtQuickOperatorState::showLyrics() {
  if (!equalizerVisible_ && !remoteRequestsVisible_) return;
  equalizerVisible_ = false;
  remoteRequestsVisible_ = false;
  status_ = QStringLiteral("Playback lyrics visible");
  emit changed();
}

void ZarnQtQuickOperatorState::showRemoteRequests() {
  if (remoteRequestsVisible_) return;
  remoteRequestsVisible_ = true;
  equalizerVisible_ = false;
  status_ = QStringLiteral("Remote requests visible");
  emit changed();
}

}  // namespace zarn::qtquick
