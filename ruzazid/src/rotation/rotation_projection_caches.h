// What the rotation row builders last built from, so that a refresh which
// finds the same inputs keeps the rows it has (and their shared storage).
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include "rotation/upcoming_performance.h"

namespace zarn::qtquick {

struct QueueProjectionCache {
  quint64 revision = 0;  // 0: nothing built yet, or a rebuild under way
  QVariantMap venueRemoteSingers;
  QMap<int, qint64> queuedAtTimes;
  QHash<QString, QString> queueMediaIssues;
  UpcomingPerformanceList upcoming;
  QHash<int, int> queuedSongCounts;
  // Positions in the queue rows of each singer's entries, in queue order.
  QHash<int, QList<int>> rowsOfSinger;
};

struct SingerRoster {
  int id = 0;
  QString name;
};

struct SingerProjectionCache {
  bool valid = false;
  quint64 revision = 0;
  // The singers as the last read of the core found them.
  QList<SingerRoster> roster;
  QHash<int, int> queuedSongCounts;
  QMap<int, QString> singerStates;
  QVariantMap venueRemoteSingers;
  int nextSingerId = 0;
  int currentSingerId = 0;
  QString playbackStatus;
  bool activeCurrentPerformance = false;
};

}  // namespace zarn::qtquick
