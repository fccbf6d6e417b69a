#include "recovery/event_recovery_paths.h"

#include <QStandardPaths>

namespace zarn::qtquick {

QString eventRecoveryFolder() {
  const QString smokeRoot = qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT").trimmed();
  if (!smokeRoot.isEmpty()) return smokeRoot;
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

}  // namespace zarn::qtquick
