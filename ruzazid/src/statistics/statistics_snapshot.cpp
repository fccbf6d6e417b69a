/*
 * Stamps a copy of the summary with a new identity and time, then blanks unwanted top lists,
 * leaving the caller's summary untouched.
 */
#include "statistics/statistics_snapshot.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>

namespace zarn::qtquick {

QJsonObject finishStatisticsSnapshot(const QJsonObject& summary, bool forSaving, const StatisticsSaveLists& keep) {
  QJsonObject snapshot = summary;
  snapshot.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
  snapshot.insert(QStringLiteral("createdAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  // The keep flags count only here: a snapshot not meant for saving carries whatever lists the
  // summary had.
  if (forSaving) {
    if (!keep.singers) snapshot.insert(QStringLiteral("topSingers"), QJsonArray());
    if (!keep.songs) snapshot.insert(QStringLiteral("topSongs"), QJsonArray());
    if (!keep.artists) snapshot.insert(QStringLiteral("topArtists"), QJsonArray());
  }
  return snapshot;
}

}  // namespace zarn::qtquick
