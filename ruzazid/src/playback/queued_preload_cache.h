// Whole-file bytes of media read ahead, by absolute path, bounded by entry
// count and total bytes. The oldest stored entries leave first. Entries
// share their byte arrays with whoever installs them, so handing one out
// copies nothing.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace zarn::qtquick {

struct PreloadEvictions {
  QStringList paths;
  // The sizes of the cached entries summed to less than `totalBytes`
  // claimed; the caller's total is wrong and is reset.
  bool totalWentNegative = false;
};

// Walks `order` from the oldest: takes paths while more than `maxEntries`
// remain unwalked or the running total (less each taken entry's cached
// size) exceeds `maxBytes`.
PreloadEvictions selectPreloadEvictions(const QStringList& order, const QHash<QString, QByteArray>& cache,
                                        qint64 totalBytes, int maxEntries, qint64 maxBytes);

class QueuedPreloadCache {
 public:
  QueuedPreloadCache(int maxEntries, qint64 maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

  // Ignores an empty path and empty or oversized (over 256 MiB) bytes;
  // replaces an entry and makes it the newest, then evicts from the oldest
  // while over either limit.
  void store(const QString& path, const QByteArray& bytes);
  void evict(const QString& path);
  // Drops every entry whose path is not listed.
  void keepOnly(const QStringList& paths);

  bool contains(const QString& path) const { return entries_.contains(path); }
  QByteArray value(const QString& path) const { return entries_.value(path); }
  int count() const { return static_cast<int>(entries_.size()); }
  qint64 totalBytes() const { return totalBytes_; }
  const QStringList& order() const { return order_; }

 private:
  int maxEntries_;
  qint64 maxBytes_;
  QHash<QString, QByteArray> entries_;
  QStringList order_;
  qint64 totalBytes_ = 0;
};

}  // namespace zarn::qtquick
