/*
 * Picks the paths to read ahead, judging them by suffix alone and leaving missing or unreadable
 * files to whoever reads them.
 */
#include "playback/queued_preload_choice.h"

#include <QFileInfo>

#include "playback/media_source_rules.h"

namespace zarn::qtquick {

bool isPreparedSongPath(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QLatin1String("zip") || suffix == QLatin1String("txt");
}

QueuedPreloadChoice selectQueuedPreloadPaths(const QStringList& paths, int limit) {
  QueuedPreloadChoice choice;
  for (const QString& path : paths) {
    // The limit counts accepted paths, not skipped ones; zero or less selects nothing.
    if (choice.list.size() >= limit) break;
    if (path.trimmed().isEmpty() || isVideoMediaPath(path) || isPreparedSongPath(path)) continue;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Two spellings of one absolute path take up one place.
    if (absolute.isEmpty() || choice.set.contains(absolute)) continue;
    choice.list.append(absolute);
    choice.set.insert(absolute);
  }
  return choice;
}

}  // namespace zarn::qtquick
