// What the rotation row builders last built from, so that a refresh which
// finds the same inputs keeps the rows it has (and their shared storage).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "rotation/queue_media_check.h"
#include "rotation/upcoming_performance.h"

namespace zarn::qtquick {

// A queue entry's texts as the core gives them (UTF-8; null reads as empty).
struct QueueRowTexts {
  const char* singerName;
  const char* title;
  const char* artist;
  const char* path;
  const char* cdgPath;
  const char* provider;

  // The texts one after the other, each ended by a NUL.
  QByteArray joined() const;
};

// One queue row as the last build made it, with what it was made from.
struct QueueRowMemo {
  int entryId = 0;
  int singerId = 0;
  int songId = 0;
  QByteArray texts;  // QueueRowTexts::joined
  QByteArray partners;  // each slot's id and name, each ended by a NUL
  qint64 queuedAt = 0;
  bool venueRegular = false;
  QString issue;
  QueueMediaPair media;  // the row's "path" and "cdgPath"
  QVariant row;
  QString label;
  UpcomingPerformance upcoming;

  bool sameTexts(const QueueRowTexts& other) const;
};

struct QueueProjectionCache {
  quint64 revision = 0;  // 0: nothing built yet, or a rebuild under way
  QVariantMap venueRemoteSingers;
  QMap<int, qint64> queuedAtTimes;
  QHash<QString, QString> queueMediaIssues;
  UpcomingPerformanceList upcoming;
  QHash<int, int> queuedSongCounts;
  // Positions in the queue rows of each singer's entries, in queue order.
  QHash<int, QList<int>> rowsOfSinger;
  QList<QueueRowMemo> memos;  // by queue position
  // The rows' media pairs, by queue position, for the media check, and the
  // rows they were read from (shared storage: other rows read afresh).
  QueueMediaPairs mediaPairs;
  QVariantList mediaPairsRows;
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
