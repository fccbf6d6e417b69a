/*
 * Compares and classifies paths by their text through QFileInfo, without opening a file or asking
 * whether one exists.
 */
#include "playback/media_source_rules.h"

#include <QFileInfo>

namespace zarn::qtquick {

bool isVideoMediaPath(const QString& path) {
  static const QStringList suffixes{QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"),
                                    QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("avi")};
  return suffixes.contains(QFileInfo(path).suffix().toLower());
}

// Symbolic links are not resolved: a link and its target count as two different files.
bool sameAbsoluteFilePath(const QString& first, const QString& second) {
  if (first.isEmpty() || second.isEmpty()) return false;
  return QFileInfo(first).absoluteFilePath() == QFileInfo(second).absoluteFilePath();
}

QString traceFileName(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace zarn::qtquick
