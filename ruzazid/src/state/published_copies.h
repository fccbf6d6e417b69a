// The values that the change fan-out last announced, one copy per
// fine-grained signal. All start empty, so the first comparison differs.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>

namespace zarn::qtquick {

// What the singer rows are built from besides the core's lists.
struct SingerRowsSignature {
  QString currentPath;
  bool currentPerformanceCompleted = false;
  QString playbackStatus;
  bool currentPerformanceArmed = false;
  int pendingTopQueueId = 0;
  int currentSingerId = 0;
  double playbackDurationMilliseconds = 0.0;
  qint64 playbackPositionSeconds = 0;
  // Singer, queue, history, duration and entered-rotation revisions; -1
  // matches no real revision, so the first run always rebuilds.
  std::array<qint64, 5> revisions{-1, -1, -1, -1, -1};

  bool operator==(const SingerRowsSignature&) const = default;
};

struct PublishedCopies {
  QVariantList queueRows;
  QStringList queue;
  QVariantList selectedSingerQueueRows;
  QVariantList historyRows;
  QStringList history;
  QVariantList hotkeyRows;
  QVariantList functionKeyHotbarRows;
  QVariantList appearance;
  QVariantList playbackControls;
  QVariantList equalizer;
  SingerRowsSignature singerRows;
};

}  // namespace zarn::qtquick
