#include "rotation/queue_media_check.h"

#include <QFile>

#include <sys/stat.h>

namespace zarn::qtquick {
namespace {

bool pathExists(const QString& path) {
  if (path.isEmpty()) return false;
  struct stat status {};
  return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

}  // namespace

QString queueMediaIssueKey(const QString& path, const QString& cdgPath) { return path + QChar(u'\0') + cdgPath; }

QString queueMediaIssue(const QString& path, const QString& cdgPath) {
  if (!pathExists(path)) return kMissingMediaIssue;
  if (!cdgPath.isEmpty() && !pathExists(cdgPath)) return kMissingCdgIssue;
  return {};
}

QVariantMap checkQueueMedia(const QVariantList& rows, const std::atomic_bool& stop) {
  const QString pathKey = QStringLiteral("path");
  const QString cdgPathKey = QStringLiteral("cdgPath");
  QVariantMap issues;
  for (const QVariant& value : rows) {
    if (stop.load(std::memory_order_relaxed)) break;
    const QVariantMap row = value.toMap();
    const QString path = row.value(pathKey).toString();
    const QString cdgPath = row.value(cdgPathKey).toString();
    const QString key = queueMediaIssueKey(path, cdgPath);
    // A pair queued twice is looked at once per check.
    const auto at = issues.lowerBound(key);
    if (at != issues.end() && at.key() == key) continue;
    issues.insert(at, key, queueMediaIssue(path, cdgPath));
  }
  return issues;
}

}  // namespace zarn::qtquick
