// Which queued songs are read ahead: the first distinct audio files of
// the queue, by absolute path. Videos play from their files, and karaoke
// ZIPs and UltraStar texts need staging or conversion before there is
// audio to hold.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace zarn::qtquick {

struct QueuedPreloadChoice {
  QStringList list;  // in queue order
  QSet<QString> set;
};

QueuedPreloadChoice selectQueuedPreloadPaths(const QStringList& paths, int limit);

// Whether the song's audio comes out of a preparation (a karaoke ZIP or an
// UltraStar text), by suffix in any case.
bool isPreparedSongPath(const QString& path);

}  // namespace zarn::qtquick
