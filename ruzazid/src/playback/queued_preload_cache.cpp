#include "playback/queued_preload_cache.h"

#include "playback/bounded_media_read.h"

namespace zarn::qtquick {

void QueuedPreloadCache::store(const QString& path, const QByteArray& bytes) {
  if (path.isEmpty() || bytes.isEmpty() || bytes.size() > kPlaybackMediaByteLimit) return;
  totalBytes_ += bytes.size() - entries_.value(path).size();
  entries_.insert(path, bytes);
  order_.removeAll(path);
  order_.append(path);
  while (!order_.isEmpty() && (order_.size() > maxEntries_ || totalBytes_ > maxBytes_)) evict(order_.first());
  if (totalBytes_ < 0) totalBytes_ = 0;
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
  const QStringList stored = order_;
  for (const QString& path : stored) {
    if (!paths.contains(path)) evict(path);
  }
}

}  // namespace zarn::qtquick
