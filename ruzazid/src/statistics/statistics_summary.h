// The statistics of a performance history: counts of performances and of
// distinct singers, songs and artists, the first and last play and the ten
// most frequent of each. Pure; the operator state runs it on its work queue
// over its own copy of the entries.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>

namespace zarn::qtquick {

// One performance. playedAt: seconds since the epoch; not finite or not
// above 0 means no time.
struct StatisticsEntry {
  QString singer;
  QString artist;
  QString title;
  double playedAt = 0;
};

using StatisticsEntryList = QList<StatisticsEntry>;

// {"historyCount", "uniqueSingers", "uniqueSongs", "uniqueArtists",
//  "firstPlayedAt", "lastPlayedAt", "topSingers", "topSongs", "topArtists",
//  "performanceCalendar"}.
QJsonObject buildStatisticsSummary(const StatisticsEntryList& entries);

// The ten highest counts, ties by the key ignoring case: rows {"name",
// "count"} and, for keys the display table holds, "singerKey".
QJsonArray buildStatisticsTopList(const QHash<QString, int>& counts,
                                  const QHash<QString, QString>* displayNames = nullptr);

// Each element as a map; an element that is not an object an empty map.
QVariantList toStatisticsRows(const QJsonArray& rows);

}  // namespace zarn::qtquick
