#include "playback/media_read_buffer_pool.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "playback/bounded_media_read.h"

namespace zarn::qtquick {
namespace {

constexpr std::uintptr_t kHugePageBytes = 2 * 1024 * 1024;

// Only the whole huge pages inside the buffer: its ends share pages with
// other allocations.
void adviseHugePages(const char* data, qint64 size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t last = (begin + static_cast<std::uintptr_t>(size)) & ~(kHugePageBytes - 1);
  // A kernel without transparent huge pages refuses; the buffer still works.
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

MediaReadBuffer ownBuffer(qint64 size) {
  MediaReadBuffer buffer{allocateMediaReadBytes(size)};
  if (!buffer.bytes.isNull()) buffer.data = buffer.bytes.data();
  return buffer;
}

}  // namespace

QByteArray allocateMediaReadBytes(qint64 size) {
  try {
    QByteArray bytes(size, Qt::Uninitialized);
    adviseHugePages(bytes.constData(), size);
    return bytes;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

MediaReadBufferPool& MediaReadBufferPool::shared() {
  static MediaReadBufferPool pool(kPlaybackMediaByteLimit);
  return pool;
}

MediaReadBuffer MediaReadBufferPool::take(qint64 size) {
  if (size < kMinimumPooledBytes || size > limitBytes_) return ownBuffer(size);
  QList<QByteArray> dropped;  // freed after the lock
  std::unique_lock lock(mutex_);
  // Only the pool holds a free buffer, and only under the lock can a copy
  // of it be made, so one seen free stays free.
  qsizetype best = -1;
  for (qsizetype n = 0; n < entries_.size(); ++n) {
    const QByteArray& storage = entries_.at(n).storage;
    const qint64 capacity = storage.capacity();
    if (!storage.isDetached() || capacity < size || capacity - size > size / 4) continue;
    if (best < 0 || capacity < entries_.at(best).storage.capacity()) best = n;
  }
  if (best >= 0) {
    // Pairs with the release of the last holder's copy: its reads of the
    // bytes are done before this read writes over them.
    std::atomic_thread_fence(std::memory_order_acquire);
    Entry& entry = entries_[best];
    entry.storage.resize(size);  // within its capacity: no new memory
    entry.lastUse = ++uses_;
    return {entry.storage, const_cast<char*>(entry.storage.constData())};
  }
  while (pooledBytes_ + size > limitBytes_) {
    qsizetype oldest = -1;
    for (qsizetype n = 0; n < entries_.size(); ++n)
      if (entries_.at(n).storage.isDetached() && (oldest < 0 || entries_.at(n).lastUse < entries_.at(oldest).lastUse))
        oldest = n;
    if (oldest < 0) break;
    pooledBytes_ -= entries_.at(oldest).storage.capacity();
    dropped.append(std::move(entries_[oldest].storage));
    entries_.removeAt(oldest);
  }
  if (pooledBytes_ + size > limitBytes_) {
    lock.unlock();
    return ownBuffer(size);
  }
  QByteArray storage = allocateMediaReadBytes(size);
  if (storage.isNull()) return {};
  pooledBytes_ += storage.capacity();
  entries_.append({storage, ++uses_});
  return {storage, const_cast<char*>(storage.constData())};
}

qint64 MediaReadBufferPool::pooledBytes() const {
  std::lock_guard lock(mutex_);
  return pooledBytes_;
}

}  // namespace zarn::qtquick
