// The change fan-out: `changed` is the one coarse notification; the
// fine-grained signals that the documents bind to are derived from it by
// comparing each value with its last announced copy, so that a large row
// list or the whole theme is re-read only when something in it changed.
// Unchanged lists usually share their data with the copy, which makes the
// comparison constant-time.
#include "state/zarn_qt_quick_operator_state.h"

#include "zarn/rotation.h"

namespace zarn::qtquick {

// Each group stores its new copy before it emits, so a slot that leads back here compares against
// the current values and does not announce the same change again. Signals without a comparison go
// out on every call.
void ZarnQtQuickOperatorState::publishPropertyChanges() {
  // The rows and the queue behind them share one signal, so a change in either announces both.
  if (queueRows_ != published_.queueRows || queue_ != published_.queue) {
    published_.queueRows = queueRows_;
    published_.queue = queue_;
    emit queueRowsChanged();
  }
  if (selectedSingerQueueRows_ != published_.selectedSingerQueueRows) {
    published_.selectedSingerQueueRows = selectedSingerQueueRows_;
    emit selectedSingerQueueRowsChanged();
  }
  if (historyRows_ != published_.historyRows || history_ != published_.history) {
    published_.historyRows = historyRows_;
    published_.history = history_;
    emit historyRowsChanged();
  }
  publishPlaybackControlState();
  emit audienceMarqueeChanged();
  // publishPlaybackControlState has already announced the status; this call emits only if a slot
  // has changed it since.
  announceStatus();
  emit audiencePresentationChanged();
  publishAppearanceState();
  if (hotkeyRows_ != published_.hotkeyRows || functionKeyHotbarRows_ != published_.functionKeyHotbarRows) {
    published_.hotkeyRows = hotkeyRows_;
    published_.functionKeyHotbarRows = functionKeyHotbarRows_;
    emit hotkeysChanged();
  }
  // Goes before the selection, so listeners to singerSelectionChanged find the rows already up to
  // date.
  publishSingerRows();
  if (selectedSingerIndex_ != lastAnnouncedSelection_) {
    lastAnnouncedSelection_ = selectedSingerIndex_;
    emit singerSelectionChanged();
  }
  emit diagnosticsChanged();
}

// Shared by both publishing paths; the remembered text keeps one status from being announced twice
// in a row.
void ZarnQtQuickOperatorState::announceStatus() {
  if (status_ == lastAnnouncedStatus_) return;
  lastAnnouncedStatus_ = status_;
  emit statusChanged();
}

// Covers just the transport, equalizer and status values, so it can publish those without
// comparing the large row lists.
void ZarnQtQuickOperatorState::publishPlaybackControlState() {
  // The audience lines depend on the transport state.
  if (!lastPublishedPlaybackStatus_ || *lastPublishedPlaybackStatus_ != playbackStatus_) {
    lastPublishedPlaybackStatus_ = playbackStatus_;
    emit audienceMarqueeChanged();
    emit audiencePresentationChanged();
  }
  QVariantList controls = playbackControlValues();
  QVariantList equalizer = equalizerValues();
  const bool controlsDiffer = controls != published_.playbackControls;
  const bool equalizerDiffers = equalizer != published_.equalizer;
  // Either difference refreshes both copies and emits the shared bar signal once; the two specific
  // signals then go out only for the part that differs.
  if (controlsDiffer || equalizerDiffers) {
    published_.playbackControls = std::move(controls);
    published_.equalizer = std::move(equalizer);
    emit tonightBarRowsChanged();
    if (controlsDiffer) emit playbackControlsChanged();
    if (equalizerDiffers) emit equalizerChanged();
  }
  announceStatus();
}

void ZarnQtQuickOperatorState::publishAppearanceState() {
  // The list is compared as a whole, position by position. An appearance value left out of it
  // could change without appearanceChanged being emitted here.
  QVariantList values{appearanceMode_,
                      showChromeUponHover_,
                      accentColor_,
                      playbackGoColor_,
                      playbackNoGoColor_,
                      playbackHotColor_,
                      overrideStatusColors_,
                      playbackCautionColor_,
                      themePreset_,
                      skinPreset_,
                      customSkinColors_,
                      statusColors_,
                      chromePreset_,
                      chromeTrim_,
                      chromeTexture_,
                      chromeThickness_,
                      chromeShading_,
                      themeEffects_,
                      themeComponentMetrics_,
                      animationMode_,
                      applicationFontSize_,
                      interfacePanelControlFontSize_,
                      interfaceCompactControlFontSize_,
                      interfaceControlHeight_,
                      interfaceControlWidthScale_};
  if (values == published_.appearance) return;
  published_.appearance = std::move(values);
  emit appearanceChanged();
}

// Two gates keep this cheap. The signature of the plan's inputs is compared first, so an unchanged
// state skips buildRotationPlan; the built rows are then compared, so a changed input that yields
// the same rows emits nothing. An input missing from the signature would leave old rows on
// display.
void ZarnQtQuickOperatorState::publishSingerRows() {
  SingerRowsSignature signature;
  signature.currentPath = currentPath_;
  signature.currentPerformanceCompleted = currentPerformanceCompleted_;
  signature.playbackStatus = playbackStatus_;
  signature.currentPerformanceArmed = currentPerformanceArmed_;
  signature.pendingTopQueueId = pendingTopQueueId_;
  signature.currentSingerId = zarn_core_current_singer_id(core());
  signature.playbackDurationMilliseconds = playbackDurationMilliseconds_;
  // Cut to whole seconds, so playback does not force a rebuild on every position update: 12340 ms
  // and 12990 ms both give 12, and 13000 ms gives 13.
  signature.playbackPositionSeconds = static_cast<qint64>(playbackPositionMilliseconds_ / 1000.0);
  signature.revisions = {singerRowsRevision_, queueRowsRevision_, historyRowsRevision_, durationsRevision_,
                         enteredRotationRevision_};
  if (signature == published_.singerRows) return;
  published_.singerRows = std::move(signature);
  QVariantList rows = buildRotationPlan();
  if (rows == singerRows_) return;
  singerRows_ = std::move(rows);
  emit singerRowsChanged();
}

// Blank text is dropped. The serial rises even when the text repeats, so a second identical
// message can be told from the first.
void ZarnQtQuickOperatorState::showToast(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return;
  toastMessage_ = trimmed;
  ++toastSerial_;
  emit toastChanged();
}

}  // namespace zarn::qtquick
