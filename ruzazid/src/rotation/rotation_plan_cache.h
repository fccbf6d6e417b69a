// What the rotation plan keeps between its rebuilds (every second while a
// song plays): the per-singer tables of the lists it last read, and each
// singer's row with the figures it was built from.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace zarn::qtquick {

struct RotationPlanCache {
  // One singer's figures as the tables give them.
  struct Singer {
    QVariantMap stateRow;
    int id = 0;
    bool ready = false;
    bool hasNext = false;  // a song is queued
    qint64 nextLength = 0;
    int completedSongs = 0;
    qint64 lastPerformance = 0;  // ms since the epoch
    qint64 enteredRotation = 0;  // ms since the epoch
  };
  // The figures a published row was built from, and the row.
  struct Row {
    int coreIndex = 0;
    bool readyForStart = false;
    int completedSongs = 0;
    qint64 shownLength = 0;
    qint64 lastPerformance = 0;
    qint64 enteredRotation = 0;
    qint64 wait = -1;
    QVariant row;  // null until built

    // The new figures of the same singer give the same row (with `wait`
    // false: all but the estimate do).
    bool sameFigures(const Row& other, const Singer& singer, bool withWait = true) const {
      return coreIndex == other.coreIndex && readyForStart == other.readyForStart &&
             shownLength == other.shownLength && (!withWait || wait == other.wait) &&
             completedSongs == singer.completedSongs && lastPerformance == singer.lastPerformance &&
             enteredRotation == singer.enteredRotation;
    }
  };

  // Copies of the lists and tables read, which keep their storage (and so
  // their identity) alive. Durations grow one at a time and are followed by
  // their revision instead, so that no copy is made at each measurement.
  QVariantList queueRows;
  QVariantList historyRows;
  QVariantList stateRows;
  QHash<int, int> completedSongCounts;
  QMap<int, qint64> enteredRotationTimes;
  qint64 durationsRevision = -1;
  qsizetype durationsSize = -1;
  QList<Singer> singers;  // in core order, from stateRows
  QList<Row> rows;        // by core index
};

}  // namespace zarn::qtquick
