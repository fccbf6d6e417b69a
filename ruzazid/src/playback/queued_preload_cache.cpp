/*
 * Keeps the byte arrays, their order of storing and their total size in step: store and evict
 * change all three together, and keepOnly goes through evict. Reading an entry does not make it
 * newer.
 */
#include "playback/queued_preload_cache.h"

#include "playback/bounded_media_read.h"

namespace zarn::qtquick {

PreloadEvictions selectPreloadEvictions(const QStringList& order, const QHash<QString, QByteArray>& cache,
                                        qint64 totalBytes, int maxEntries, qint64 maxBytes) {
  PreloadEvictions evictions;
  qint64 running = totalBytes;
  qsizetype remaining = order.size();
  // With sizes 100, 80 and 60, oldest first, and a limit of 150 bytes, the total falls from 240 to
  // 140 and only the first path is taken.
  for (const QString& path : order) {
    if (remaining <= maxEntries && running <= maxBytes) break;
    evictions.paths.append(path);
    running -= cache.value(path).size();
    --remaining;
  }
  evictions.totalWentNegative = running < 0;
  return evictions;
}

void QueuedPreloadCache::store(const QString& path, const QByteArray& bytes) {
  if (path.isEmpty() || bytes.isEmpty() || bytes.size() > kPlaybackMediaByteLimit) return;
  // A path not yet stored yields an empty array, so nothing is subtracted for it.
  totalBytes_ += bytes.size() - entries_.value(path).size();
  entries_.insert(path, bytes);
  order_.removeAll(path);
  order_.append(path);
  const PreloadEvictions evictions = selectPreloadEvictions(order_, entries_, totalBytes_, maxEntries_, maxBytes_);
  for (const QString& evicted : evictions.paths) evict(evicted);
  if (evictions.totalWentNegative || totalBytes_ < 0) totalBytes_ = 0;
}

void QueuedPreloadCache::evict(const QString& path) {
  if (path.isEmpty()) return;
  const auto entry = entries_.constFind(path);
  if (entry != entries_.constEnd()) {
    totalBytes_ -= entry->size();
    entries_.erase(entry);
  }
  order_.removeAll(path);
}

void QueuedPreloadCache::keepOnly(const QStringList& paths) {
  // Iterates over a copy, since evict removes from order_.
  const QStringList stored = order_;
  for (const QString& path : stored) {
    if (!paths.contains(path)) evict(path);
  }
}

}  // namespace zarn::qtquick
