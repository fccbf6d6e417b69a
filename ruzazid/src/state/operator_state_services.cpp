// What the operator state needs of the settings, the recovery writer and
// its background work, and the places where the parts of the show that are
// not here yet will plug in (each of those leaves the state as it is).
#include "state/zarn_qt_quick_operator_state.h"

#include <QSettings>
#include <QTimer>

namespace zarn::qtquick {

// ---- Background work ----

void ZarnQtQuickOperatorState::runMediaCheck(std::function<QVariantMap()> job,
                                             std::function<void(const QVariantMap&)> completion,
                                             ZarnMediaWorkQueue::Lane lane,
                                             std::shared_ptr<std::atomic_bool> cancelFlag) {
  if (shuttingDown_.load()) return;
  if (!mediaWorkQueue_) mediaWorkQueue_ = std::make_unique<ZarnMediaWorkQueue>();
  ++pendingMediaJobs_;
  auto finish = [this, completion = std::move(completion)](const QVariantMap& result) {
    --pendingMediaJobs_;
    if (shuttingDown_.load()) return;
    completion(result);
  };
  mediaWorkQueue_->submit(std::move(job), std::move(finish), lane, std::move(cancelFlag));
}

bool ZarnQtQuickOperatorState::hasPendingMediaWork() const {
  return pendingMediaJobs_ > 0 || (commonCacheController_ != nullptr && commonCacheController_->workerBusy()) ||
         mediaIndexing_ || mediaPreflightInProgress_;
}

// ---- Settings ----

void ZarnQtQuickOperatorState::loadSettings() {}

bool ZarnQtQuickOperatorState::saveSettings(bool synchronous) {
  settingsSaveTimer_->stop();
  QSettings settings;
  settings.setValue(QStringLiteral("application/audienceLanguage"), audienceLanguage_);
  settings.setValue(QStringLiteral("application/audienceSingerNameFormat"), audienceSingerNameFormat_);
  bool saved;
  if (applyingPortableSettings_) {
    // The document being applied is the source; writing it back now would
    // only count for a queued save.
    saved = !synchronous;
  } else {
    saved = savePortableSettings(synchronous);
  }
  if (synchronous) {
    settings.sync();
    saved = saved && settings.status() == QSettings::NoError;
  }
  return saved;
}

bool ZarnQtQuickOperatorState::savePortableSettings(bool synchronous) {
  if (synchronous) return true;
  // A queued write needs the work queue, which takes nothing once closed.
  if (shuttingDown_.load()) return false;
  runMediaCheck([] { return QVariantMap{{QStringLiteral("ok"), true}}; }, [](const QVariantMap&) {},
                ZarnMediaWorkQueue::Background);
  return true;
}

// ---- Event recovery ----

void ZarnQtQuickOperatorState::flushRecoveryWriter(bool requireSuccess) {
  Q_UNUSED(requireSuccess);
  if (!recoveryWriter_) return;
  applyRecoveryResult(recoveryWriter_->waitForLastResult());
  if (!recoveryWriter_->ownsEventLock()) {
    recoveryProtected_ = true;
    recoveryStatus_ = recoveryWriter_->lockErrorMessage();
    status_ = recoveryStatus_;
  }
}

void ZarnQtQuickOperatorState::applyRecoveryResult(const ZarnRecoveryWriter::Result& result) {
  if (result.protectedEvent) recoveryProtected_ = true;
  // Sequence 0 is no save at all.
  if (result.sequence != 0 && result.ok) {
    recoverySaveFailed_ = false;
    recoveryAvailable_ = true;
    recoveryStatus_ = result.automatic ? tr("Event recovery autosaved") : tr("Event recovery saved");
  } else if (result.sequence != 0 && !result.protectedEvent) {
    recoverySaveFailed_ = true;
    recoveryStatus_ = tr("Event recovery save failed: %1").arg(result.message);
  }
  if (shuttingDown_.load()) return;
  emit recoveryStateChanged();
}

// ---- Audience defaults ----

void ZarnQtQuickOperatorState::applyAudienceDefaults(bool clearImages, bool clearScheduledAds) {
  audienceMarqueeEnabled_ = true;
  audienceMarqueeSpeed_ = 36;
  audienceMarqueeDirection_ = QStringLiteral("rightToLeft");
  audienceMarqueeSingerCount_ = 5;
  audienceMarqueeAtTop_ = false;
  audienceMarqueeBackgroundColor_ = QStringLiteral("#000000");
  audienceMarqueeTextColor_ = QStringLiteral("#FFFFFF");
  audienceBackgroundColor_ = QStringLiteral("#000000");
  audienceTextFields_ = {tr("Welcome"), tr("Ruzazid Night"), tr("Get ready for the next singer"), QString(),
                         QString()};
  audienceTextFieldFontSizes_ = {58, 34, 34, 34, 34};
  audienceTextFieldXPositions_ = {120, 120, 120, 120, 120};
  audienceTextFieldYPositions_ = {120, 230, 300, 370, 440};
  audienceTextColors_ = QStringList(5, QStringLiteral("#FFFFFF"));
  audienceTextBackgroundColors_ = QStringList(5, QStringLiteral("#000000"));
  audienceTextBorderColors_ = QStringList(5, QStringLiteral("#FFFFFF"));
  audienceTextFieldsEnabled_ = {true, true, true, true, true};
  audienceTextTransparencies_ = {0, 0, 0, 0, 0};
  audienceTextShadowStrength_ = 0.72;
  lyricDisplayScale_ = 1.0;
  lyricDisplayColor_ = QStringLiteral("#FFFFFF");
  operatorLyricsLightBackgroundColor_ = QStringLiteral("#E6E6E6");
  operatorLyricsLightTextColor_ = QStringLiteral("#1A1A1A");
  operatorLyricsDarkBackgroundColor_ = QStringLiteral("#1A1A1A");
  audienceProgressBarColor_ = QStringLiteral("#FFFFFF");
  audienceProgressBarThickness_ = 10;
  audienceProgressBarPosition_ = QStringLiteral("top");
  scheduledAudienceAdIntervalSeconds_ = 120;
  scheduledAudienceAdDurationSeconds_ = 20;
  if (clearImages) {
    audienceBackgroundImagePath_.clear();
    audienceBackgroundImageUrl_.clear();
    audienceImageOverlay_.clear();
  }
  if (clearScheduledAds) scheduledAudienceAds_.clear();
}

// ---- Parts of the show still to come ----

void ZarnQtQuickOperatorState::refreshRemoteSingerStore() {}
void ZarnQtQuickOperatorState::refreshQueueMediaIssues() {}
void ZarnQtQuickOperatorState::scheduleQueuedMediaPreloads(const QStringList&) {}
void ZarnQtQuickOperatorState::scheduleFillerMediaPreloads() {}
void ZarnQtQuickOperatorState::refreshAudiencePresentationLines(const UpcomingPerformanceList&) {}
void ZarnQtQuickOperatorState::rebuildQueueDurations() {}
void ZarnQtQuickOperatorState::decorateRemoteRequestRows() {}
void ZarnQtQuickOperatorState::rebuildHistoryRows() {}
void ZarnQtQuickOperatorState::recordStatisticsSnapshot() {}
void ZarnQtQuickOperatorState::applyEqualizerProfileForSource() {}
bool ZarnQtQuickOperatorState::loadPortableSettings() { return false; }
void ZarnQtQuickOperatorState::startLocalControlServer() {}
bool ZarnQtQuickOperatorState::migrateRemoteSingerStore() { return true; }
void ZarnQtQuickOperatorState::fillDefaultShortcutTable() {}
void ZarnQtQuickOperatorState::rebuildHotkeyRows() {}
void ZarnQtQuickOperatorState::rebuildDJProfileRows() {}
void ZarnQtQuickOperatorState::rebuildStatisticsRows() {}
void ZarnQtQuickOperatorState::applyStatisticsSnapshots(const QVariantMap& result) {
  statisticsSnapshots_ = result.value(QStringLiteral("snapshots")).toList();
}
void ZarnQtQuickOperatorState::writeSessionTraceEvent(const QString&, const QVariantMap&) {}
void ZarnQtQuickOperatorState::recordPerformanceSample(const QString&, double, const QString&) {}
void ZarnQtQuickOperatorState::refreshDiagnosticsRows() {}
void ZarnQtQuickOperatorState::requestHardwareDiagnostics() {}
void ZarnQtQuickOperatorState::pollPerformanceProbe() {}
void ZarnQtQuickOperatorState::refreshMediaLocationState() {}
void ZarnQtQuickOperatorState::applyPreflightResult(const QVariantMap&) { mediaPreflightInProgress_ = false; }
void ZarnQtQuickOperatorState::setMediaIndexPaused(bool) {}
void ZarnQtQuickOperatorState::flushNetworkRequestLogEntries() {}
void ZarnQtQuickOperatorState::flushEqualizerSave() { equalizerSaveTimer_->stop(); }
void ZarnQtQuickOperatorState::pushEqualizerToAudioProcessors() {}
void ZarnQtQuickOperatorState::pushEffectsToAudioProcessors() {}
bool ZarnQtQuickOperatorState::handleFunctionRowLearningKey(const QKeyEvent&) { return false; }
bool ZarnQtQuickOperatorState::handleActionKeyPress(const QKeyEvent&) { return false; }
void ZarnQtQuickOperatorState::recordEffectPatternTap(qint64) {}
void ZarnQtQuickOperatorState::feedEffectsBeat(const QVariantList&) {}
void ZarnQtQuickOperatorState::updateEffectPattern() {}
void ZarnQtQuickOperatorState::updateScheduledAudienceAds() {}
void ZarnQtQuickOperatorState::prepareGapKiller() {}
void ZarnQtQuickOperatorState::scheduleDurationProbe(qint64, int) {}
void ZarnQtQuickOperatorState::finishAutomaticTransition() {
  fillerAutomaticTransitionInProgress_ = false;
  emit changed();
}
void ZarnQtQuickOperatorState::pollPortableSettings() {}
void ZarnQtQuickOperatorState::playGoalHorn() {}
bool ZarnQtQuickOperatorState::ensureEventChangeAllowed() { return true; }
void ZarnQtQuickOperatorState::activateCurrentMediaBufferForPath(const QString&) {}
void ZarnQtQuickOperatorState::prepareLyricTimeline() {}
void ZarnQtQuickOperatorState::prepareCdgRenderer() {}
bool ZarnQtQuickOperatorState::usesHostedRemoteRequests() const { return false; }
void ZarnQtQuickOperatorState::stopHostedRequestShow() {}
void ZarnQtQuickOperatorState::handleRemoteConnection() {}
void ZarnQtQuickOperatorState::handleLocalControlConnection() {}
QStringList ZarnQtQuickOperatorState::builtInThemePresetIds() const { return {QStringLiteral("default")}; }

}  // namespace zarn::qtquick
