/*
 * Asks Qt for the volume behind a path and returns its validity, free bytes and total bytes
 * together with the path as it was given.
 */
#include "diagnostics/storage_diagnostics.h"

#include <QStorageInfo>

namespace zarn::qtquick {

QVariantMap readStorageDiagnostics(const QString& path) {
  QStorageInfo volume(path);
  volume.refresh();
  return {{QStringLiteral("path"), path},
          {QStringLiteral("valid"), volume.isValid()},
          {QStringLiteral("available"), static_cast<qint64>(volume.bytesAvailable())},
          {QStringLiteral("total"), static_cast<qint64>(volume.bytesTotal())}};
}

}  // namespace zarn::qtquick
