/*
 * Words the outcome of a media check, once for the whole run and once for a single song. Both take
 * the finished values and only choose a text, so the order of the tests decides which state wins.
 */
#include "library/media_preflight_texts.h"

namespace zarn::qtquick {

QString mediaPreflightSummaryText(const QVariantMap& result) {
  const qint64 checked = result.value(QStringLiteral("checked")).toLongLong();
  const qint64 issues = result.value(QStringLiteral("issueCount")).toLongLong();
  if (checked == 0) return QStringLiteral("No media files to check");
  if (issues == 0) return QStringLiteral("%1 media files OK").arg(checked);
  // A capped run stopped counting issues, so its number is only a lower bound.
  if (result.value(QStringLiteral("capped")).toBool())
    return QStringLiteral("At least %1 of %2 media files need attention").arg(issues).arg(checked);
  return QStringLiteral("%1 of %2 media files need attention").arg(issues).arg(checked);
}

QString mediaPreflightStateText(bool running, const QHash<int, QString>& issueIndex, int songId,
                                const QString& cdgPath, const QString& summary) {
  // A running check hides older findings; after that a recorded issue outranks the general texts,
  // even when the summary says nothing was checked.
  if (running) return QStringLiteral("Checking");
  const auto issue = issueIndex.constFind(songId);
  if (issue != issueIndex.constEnd()) return issue.value();
  if (summary == QLatin1String("Media files not checked")) return QStringLiteral("Not checked");
  if (cdgPath.isEmpty()) return QStringLiteral("Audio OK");
  return QStringLiteral("Ready");
}

}  // namespace zarn::qtquick
