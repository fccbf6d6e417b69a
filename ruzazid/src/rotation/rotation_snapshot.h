// The rotation state that the operator state keeps beside the core and that
// the core's operator history does not restore: saved before and after
// every timeline action and put back by undo and redo.
#pragma once

#include <QMap>
#include <QString>

namespace zarn::qtquick {

struct RotationSnapshot {
  // Id of the selected singer; 0 when nobody is selected.
  qint32 selectedId = 0;
  // Singer id -> "Away", "Skipped" or "Ready"; absent means "Ready".
  QMap<int, QString> singerStates;
  // Singer id -> milliseconds since the epoch when the singer was added.
  QMap<int, qint64> enteredRotationTimes;
  // Queue entry id -> milliseconds since the epoch when it was queued.
  QMap<int, qint64> queuedAtTimes;
};

}  // namespace zarn::qtquick
