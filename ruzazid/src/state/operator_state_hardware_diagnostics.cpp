// The periodic hardware diagnostics: a fresh hardware inventory for the
// Diagnostics rows, the output device resolved against the devices of the
// moment, and the disk usage of the media folder, measured on the work
// queue so a slow or vanished volume never holds up the interface.
#include <QStandardPaths>

#include "diagnostics/hardware_inventory.h"
#include "diagnostics/storage_diagnostics.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

// The media folder or, with none chosen, the application's own data folder.
QString ZarnQtQuickOperatorState::storageDiagnosticsPath() const {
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
  const QString target = storageDiagnosticsPath();
  storageDiagnosticsRunning_ = true;
  runMediaCheck(
      [target] { return readStorageDiagnostics(target); },
      [this, target](const QVariantMap& record) {
        storageDiagnosticsRunning_ = false;
        // A measurement for a folder that is no longer the target is dropped.
        if (target != storageDiagnosticsPath()) return;
        storageDiagnostics_ = record;
        refreshDiagnosticsRows();
        emit diagnosticsChanged();
      },
      ZarnMediaWorkQueue::Background);
}

}  // namespace zarn::qtquick
