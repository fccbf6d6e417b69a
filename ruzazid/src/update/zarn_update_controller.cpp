/*
 * Keeps the update client's phase and status and emits changed when they move, so bound properties
 * are read again. Installing relies on callbacks lent by the shell, consulted in a fixed order
 * before anything is shut down. A separately started timer drives the scheduled work.
 */
#include "update/zarn_update_controller.h"

#include <QSslSocket>
#include <QSysInfo>

namespace zarn::qtquick {

ZarnUpdateController::ZarnUpdateController(QObject* parent) : QObject(parent) {
  scheduleTimer_.setInterval(2000);
  connect(&scheduleTimer_, &QTimer::timeout, this, &ZarnUpdateController::runScheduledWork);
}

// Calling this again replaces the predicate and restarts the two-second wait.
void ZarnUpdateController::startSchedule(std::function<bool()> busy) {
  scheduleBusy_ = std::move(busy);
  scheduleTimer_.start();
}

// With no service there is no scheduled check to run; busy shows still postpone it.
void ZarnUpdateController::runScheduledWork() {
  if (scheduleBusy_ && scheduleBusy_()) return;
}

// Refuses at the first obstacle: a block reason, then a phase other than "ready", then a failed
// snapshot. A missing blockReason callback refuses as well, so nothing goes ahead before a
// lifecycle is set.
void ZarnUpdateController::approveInstallAndRestart() {
  const QString reason = lifecycle_.blockReason ? lifecycle_.blockReason()
                                                : QStringLiteral("Update restart lifecycle is unavailable");
  if (!reason.isEmpty()) {
    status_ = reason;
    emit changed();
    return;
  }
  if (phase_ != QLatin1String("ready")) {
    status_ = QStringLiteral("No downloaded update is ready to install");
    emit changed();
    return;
  }
  QString snapshotPath;
  QString error;
  // A missing snapshot callback counts as a failure. The phase leaves "ready", so another attempt
  // stops at the phase test above.
  if (!lifecycle_.dataSnapshot || !lifecycle_.dataSnapshot(&snapshotPath, &error)) {
    phase_ = QStringLiteral("error");
    status_ = error.isEmpty() ? QStringLiteral("Could not prepare the update") : error;
    emit changed();
    return;
  }
  // Set before the callbacks run, so a cancelInstallation made from within them finds an
  // installation to cancel.
  installationPending_ = true;
  if (lifecycle_.prepareShutdown) lifecycle_.prepareShutdown();
  if (lifecycle_.quit) lifecycle_.quit();
}

void ZarnUpdateController::cancelInstallation() {
  if (!installationPending_) return;
  installationPending_ = false;
  status_ = QStringLiteral("Update cancelled");
  emit changed();
}

void ZarnUpdateController::confirmUpdatedStart() {
  // While a start error is recorded, the confirmation is ignored and the start stays pending.
  if (!updatedStartPending_ || !updatedStartError_.isEmpty()) return;
  updatedStartPending_ = false;
  phase_ = QStringLiteral("current");
  emit changed();
}

bool ZarnUpdateController::manualUpdateTest() const {
  return qEnvironmentVariable("ZARN_UPDATE_TEST_READY_ONLY") == QLatin1String("1") &&
         !qEnvironmentVariable("ZARN_UPDATE_TEST_ROOT").isEmpty();
}

void ZarnUpdateController::checkForUpdates() {
  phase_ = QStringLiteral("error");
  status_ = QStringLiteral("Update checks are not available in this build");
  emit changed();
}

void ZarnUpdateController::testUpdateDownload() {
  phase_ = QStringLiteral("error");
  status_ = QStringLiteral("Update checks are not available in this build");
  emit changed();
}

QString updateDiagnosticsText(const ZarnUpdateController&) {
  // The multi-argument arg fills all markers in one pass, so a percent sign inside a system name
  // is not taken for a marker.
  return QStringLiteral("version=%1; os=%2; arch=%3; qt=%4; tls=%5; channel=stable")
      .arg(QLatin1String("2026.1.012.001"), QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture(),
           QLatin1String(qVersion()), QSslSocket::activeBackend());
}

}  // namespace zarn::qtquick
