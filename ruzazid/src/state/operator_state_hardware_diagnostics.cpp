// The periodic hardware diagnostics: a fresh hardware inventory for the
// Diagnostics rows, the output device resolved against the devices of the
// moment, and the disk usage of the media folder, measured on the work
// queue so a slow or vanished volume never holds up the interface.
#include <QStandardPaths>
#include <QStorageInfo>

#include "diagnostics/hardware_inventory.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

QString ZarnQtQuickOperatorState::diskUsageTarget() const {
  return mediaFolder_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                : mediaFolder_;
}

void ZarnQtQuickOperatorState::storeHardwareInventory() {
  // The rows show counts and default devices only, never the decode format
  // lists: opening FFmpeg for them would load it before anything plays.
  hardwareInventory_ = collectHardwareInventory(DecodeFormatQuery::IfAlreadyOpen);
}

void ZarnQtQuickOperatorState::requestHardwareDiagnostics() {
  if (shuttingDown_.load() || storageDiagnosticsRunning_) return;
  storeHardwareInventory();
  resolveAudioOutputChoice();
  const QString target = diskUsageTarget();
  storageDiagnosticsRunning_ = true;
  runMediaCheck(
      [target] {
        QStorageInfo volume(target);
        volume.refresh();
        return QVariantMap{{QStringLiteral("path"), target},
                           {QStringLiteral("valid"), volume.isValid()},
                           {QStringLiteral("available"), volume.bytesAvailable()},
                           {QStringLiteral("total"), volume.bytesTotal()}};
      },
      [this](const QVariantMap& record) {
        storageDiagnosticsRunning_ = false;
        // A measurement for a folder that is no longer the target is dropped.
        if (record.value(QStringLiteral("path")).toString() != diskUsageTarget()) return;
        diskUsageRecord_ = record;
        refreshDiagnosticsRows();
        emit diagnosticsChanged();
      },
      ZarnMediaWorkQueue::Background);
}

}  // namespace zarn::qtquick
