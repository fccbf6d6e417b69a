// What the operator state needs of the settings, the recovery writer and
// its background work, and the places where the parts of the show that are
// not here yet will plug in (each of those leaves the state as it is).
#include "state/zarn_qt_quick_operator_state.h"

#include <QTimer>

#include "diagnostics/diagnostics_sink.h"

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

void ZarnQtQuickOperatorState::refreshRemoteSingerStore() {}
void ZarnQtQuickOperatorState::recordRemoteSinger(const QString&) {}
void ZarnQtQuickOperatorState::rebuildHistoryRows() {}
void ZarnQtQuickOperatorState::saveStatisticsSnapshots() {}
bool ZarnQtQuickOperatorState::migrateRemoteSingerStore() { return true; }
void ZarnQtQuickOperatorState::rebuildDJProfileRows() {}
// The Session History rows derived from the archive rows.
void ZarnQtQuickOperatorState::rebuildRecoverySessionRows() {}
void ZarnQtQuickOperatorState::writeSessionTraceEvent(const QString& name, const QVariantMap& details) {
  zarn::qtquick::writeSessionTraceEvent(name, QJsonObject::fromVariantMap(details));
}
void ZarnQtQuickOperatorState::recordPerformanceSample(const QString& name, double milliseconds,
                                                       const QString& detail) {
  recordPerformanceSampleInSink(name, milliseconds, detail);
}
void ZarnQtQuickOperatorState::pollPerformanceProbe() {}
void ZarnQtQuickOperatorState::flushNetworkRequestLogEntries() {}
bool ZarnQtQuickOperatorState::usesHostedRemoteRequests() const { return false; }
void ZarnQtQuickOperatorState::stopHostedRequestShow() {}
void ZarnQtQuickOperatorState::handleRemoteConnection() {}
bool ZarnQtQuickOperatorState::saveProfileSecurityStore() { return !profileSecurityStoreUnavailable_; }

// ---- The shell's services ----

void ZarnQtQuickOperatorState::setCdgImageProvider(ZarnCdgImageProvider* provider) { cdgImageProvider_ = provider; }

QString ZarnQtQuickOperatorState::updateInstallBlockReason() const {
  return shuttingDown_.load() ? QStringLiteral("Zarn is closing") : QString();
}

bool ZarnQtQuickOperatorState::prepareUpdateDataSnapshot(QString*, QString* error) {
  // Installing without the show's data retained could lose the night: refuse.
  if (error) *error = QStringLiteral("The user data could not be retained before the update");
  return false;
}

bool ZarnQtQuickOperatorState::updateScheduleBusy() const {
  return shuttingDown_.load() || hasPendingMediaWork() || !updateInstallBlockReason().isEmpty();
}

QJsonObject ZarnQtQuickOperatorState::performanceSyncPayload() const { return {}; }

QJsonObject ZarnQtQuickOperatorState::liveSupportCredentials() const { return {}; }

}  // namespace zarn::qtquick
