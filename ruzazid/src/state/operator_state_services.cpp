// What the operator state needs of the settings, the recovery writer and
// its background work, and the places where the parts of the show that are
// not here yet will plug in (each of those leaves the state as it is).
#include "state/zarn_qt_quick_operator_state.h"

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

// ---- Parts of the show still to come ----

void ZarnQtQuickOperatorState::refreshPublishedState() {}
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
void ZarnQtQuickOperatorState::playGoalHorn() {}
void ZarnQtQuickOperatorState::activateCurrentMediaBufferForPath(const QString&) {}
void ZarnQtQuickOperatorState::prepareLyricTimeline() {}
void ZarnQtQuickOperatorState::prepareCdgRenderer() {}
bool ZarnQtQuickOperatorState::usesHostedRemoteRequests() const { return false; }
void ZarnQtQuickOperatorState::stopHostedRequestShow() {}
void ZarnQtQuickOperatorState::handleRemoteConnection() {}
QStringList ZarnQtQuickOperatorState::builtInThemePresetIds() const { return {QStringLiteral("default")}; }
void ZarnQtQuickOperatorState::refreshEffectiveSkinColors() {}
bool ZarnQtQuickOperatorState::saveProfileSecurityStore() { return !profileSecurityStoreUnavailable_; }

}  // namespace zarn::qtquick
