// The Diagnostics window's storage figures: every 10 s and once at start,
// one job at a time on the Background lane, for the media folder or, with
// none chosen, the application's own data folder. A result for a folder
// that is no longer the choice is dropped.
#include <QStandardPaths>

#include "diagnostics/storage_diagnostics.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

QString ZarnQtQuickOperatorState::storageDiagnosticsPath() const {
  return mediaFolder_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                : mediaFolder_;
}

void ZarnQtQuickOperatorState::requestHardwareDiagnostics() {
  if (shuttingDown_.load() || storageDiagnosticsRunning_) return;
  storageDiagnosticsRunning_ = true;
  const QString path = storageDiagnosticsPath();
  runMediaCheck([path] { return readStorageDiagnostics(path); },
                [this, path](const QVariantMap& result) {
                  storageDiagnosticsRunning_ = false;
                  if (path != storageDiagnosticsPath()) return;
                  storageDiagnostics_ = result;
                  refreshDiagnosticsRows();
                  emit diagnosticsChanged();
                },
                ZarnMediaWorkQueue::Background);
}

}  // namespace zarn::qtquick
