/*
 * Brings folder paths to one comparable form, so that exact string comparison is enough to find
 * duplicates.
 */
#include "library/media_folder_paths.h"

#include <QDir>
#include <QSet>
#include <QUrl>

namespace zarn::qtquick {

QString normalizeMediaFolderPath(const QString& path) {
  QString text = path.trimmed();
  if (text.isEmpty()) return {};
  if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
    const QUrl url(text);
    // A file URL that is not local has no usable path and yields an empty text, which the list
    // version drops.
    if (!url.isLocalFile()) return {};
    text = url.toLocalFile();
    if (text.isEmpty()) return {};
  }
  return QDir::cleanPath(text);
}

QStringList normalizeMediaFolderPaths(const QStringList& paths) {
  QStringList normalized;
  QSet<QString> seen;
  for (const QString& path : paths) {
    const QString folder = normalizeMediaFolderPath(path);
    // The first occurrence stays in place, so the caller's order survives: "/a/", "/b", "/a"
    // becomes "/a", "/b".
    if (folder.isEmpty() || seen.contains(folder)) continue;
    seen.insert(folder);
    normalized.append(folder);
  }
  return normalized;
}

}  // namespace zarn::qtquick
