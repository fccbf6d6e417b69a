// What the rotation plan keeps between its rebuilds (every second while a
// song plays): the per-singer tables of the lists it last read, and each
// singer's row with the figures it was built from.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace zarn::qtquick {

struct RotationPlanCache {
  struct Singer {
    QVariantMap stateRow;
    int id = 0;
    bool ready = false;
  };
  struct Row {
    int coreIndex = 0;
    bool readyForStart = false;
    int completedSongs = 0;
    qint64 shownLength = 0;
    qint64 lastPerformance = 0;
    qint64 enteredRotation = 0;
    qint64 wait = -1;
    QVariant row;  // null until built

    bool sameFigures(const Row& other) const {
      return coreIndex == other.coreIndex && readyForStart == other.readyForStart &&
             completedSongs == other.completedSongs && shownLength == other.shownLength &&
             lastPerformance == other.lastPerformance && enteredRotation == other.enteredRotation &&
             wait == other.wait;
    }
  };

  // Copies of the lists read, which keep their storage (and so their
  // identity) alive.
  QVariantList queueRows;
  QVariantList historyRows;
  QVariantList stateRows;
  QHash<int, QString> firstPath;
  QHash<int, double> latestPlayed;
  QList<Singer> singers;  // in core order, from stateRows
  QList<Row> rows;        // by core index
};

}  // namespace zarn::qtquick
