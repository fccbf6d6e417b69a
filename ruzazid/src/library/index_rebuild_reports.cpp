/*
 * Builds the progress line and the job result of an index rebuild from the values passed in; apart
 * from the completion time, the output depends only on the arguments.
 */
#include "library/index_rebuild_reports.h"

#include <QDateTime>

namespace zarn::qtquick {

QString formatMediaIndexProgressText(bool indexing, quint64 processed, quint64 total, const QString& statusText) {
  if (indexing && statusText.isEmpty()) {
    // The counts are shown only when they make sense: 5 of 20 is printed, while a total of 0 or 25
    // of 20 falls back to the scanning sentence.
    if (total != 0 && processed <= total)
      return QStringLiteral("Loading Keel index: %1 of %2 tracks").arg(processed).arg(total);
    return QStringLiteral("Keel indexer scanning media folders...");
  }
  return statusText;
}

QJsonObject buildIndexJobResult(const QVariantMap& details, const QString& message) {
  // A missing entry reads as false, so details without "succeeded" report a failed job with code
  // 500. Missing result fields likewise become 0, false or an empty path.
  const bool succeeded = details.value(QStringLiteral("succeeded")).toBool();
  const QString state = succeeded ? QStringLiteral("succeeded") : QStringLiteral("failed");
  return QJsonObject{
      {QStringLiteral("state"), state},
      {QStringLiteral("status"), state},
      {QStringLiteral("statusCode"), succeeded ? 200 : 500},
      {QStringLiteral("resultStatus"), succeeded ? QStringLiteral("ok") : QStringLiteral("error")},
      {QStringLiteral("message"), message},
      {QStringLiteral("result"),
       QJsonObject{{QStringLiteral("indexed"), details.value(QStringLiteral("indexed")).toLongLong()},
                   {QStringLiteral("rebuilt"), details.value(QStringLiteral("rebuilt")).toBool()},
                   {QStringLiteral("path"), details.value(QStringLiteral("path")).toString()}}},
      {QStringLiteral("completedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
  };
}

}  // namespace zarn::qtquick
