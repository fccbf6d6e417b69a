#include "update/zarn_update_controller.h"

#include <QSslSocket>
#include <QSysInfo>

namespace zarn::qtquick {

ZarnUpdateController::ZarnUpdateController(QObject* parent) : QObject(parent) {}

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
  return QStringLiteral("version=%1; os=%2; arch=%3; qt=%4; tls=%5; channel=stable")
      .arg(QLatin1String("2026.1.012.001"), QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture(),
           QLatin1String(qVersion()), QSslSocket::activeBackend());
}

}  // namespace zarn::qtquick
