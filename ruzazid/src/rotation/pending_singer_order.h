// A rotation order to apply together with an activation. The core applies
// it only while the rotation, the current performance and the playback
// state are still those it was planned from.
#pragma once

#include <QList>

namespace zarn::qtquick {

struct ZarnPendingSingerOrder {
  QList<qint32> singerIds;
  quint64 coreRevision = 0;
  // The singer the operator moved.
  qint32 singerId = 0;
  qint32 currentSongId = 0;
  qint32 currentSingerId = 0;
  // 0 stopped, 1 playing, 2 paused.
  qint32 playbackState = 0;
  // The interrupted performance goes back to the queue rather than away.
  bool returnCurrentToQueue = false;

  bool isEmpty() const { return singerIds.isEmpty(); }
};

}  // namespace zarn::qtquick
