#include "library/export_destination.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace zarn::qtquick {

namespace {

QString absoluteClean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

bool samePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

QString exportFilePath(const QString& pathOrUrl, const QString& defaultExtension) {
  QString path = pathOrUrl.trimmed();
  if (path.isEmpty()) return {};
  const QUrl url(path);
  if (url.isValid() && url.isLocalFile()) path = url.toLocalFile();
  if (path.isEmpty()) return {};
  if (QFileInfo(path).suffix().isEmpty() && !defaultExtension.isEmpty()) path += QLatin1Char('.') + defaultExtension;
  return absoluteClean(path);
}

bool isExportFolderAllowed(const QString& path, const QStringList& reservedPaths) {
  if (path.isEmpty()) return false;
  const QString target = absoluteClean(path);
  // canonicalFilePath is empty for a missing file and for a dangling link.
  const QFileInfo targetInfo(target);
  const QString resolved = targetInfo.exists() ? targetInfo.canonicalFilePath() : QString();
  const QString targetName = targetInfo.fileName();
  const QString resolvedName = QFileInfo(resolved).fileName();
  for (const QString& entry : reservedPaths) {
    if (entry.isEmpty()) continue;
    const QString reserved = absoluteClean(entry);
    if (samePath(reserved, target)) return false;
    if (resolved.isEmpty()) continue;
    if (samePath(reserved, resolved)) return false;
    // A song reached through a linked folder: resolve only entries that can
    // name the same file, so the check does not touch every song.
    const QString reservedName = QFileInfo(reserved).fileName();
    if (samePath(reservedName, targetName) || samePath(reservedName, resolvedName)) {
      const QString reservedResolved = QFileInfo(reserved).canonicalFilePath();
      if (!reservedResolved.isEmpty() && reservedResolved == resolved) return false;
    }
  }
  return true;
}

}  // namespace zarn::qtquick
