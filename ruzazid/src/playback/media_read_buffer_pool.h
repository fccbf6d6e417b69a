// The memory whole-file media reads fill. A fresh buffer of a few hundred
// MiB costs the kernel one page fault per 4 KiB page, several times the
// read itself, so every large buffer asks for huge pages, and a bounded
// pool keeps the buffers of reads that are done with: once the last copy of
// a read's bytes is dropped (an evicted preload, a song played), the next
// read of about that size fills the same, already faulted memory.
//
// A pooled buffer's storage stays shared with the pool, so a holder of the
// bytes that writes to them detaches first (as any QByteArray copy does)
// and the pool never sees a buffer in use as free.
#pragma once

#include <QByteArray>
#include <QList>

#include <mutex>

namespace zarn::qtquick {

// A buffer to read into: `bytes` is what the read hands on, `data` its
// storage to write (writing through bytes.data() would copy a pooled one).
// A null `data` means the memory could not be had.
struct MediaReadBuffer {
  QByteArray bytes;
  char* data = nullptr;
};

class MediaReadBufferPool {
 public:
  // Buffers smaller than this are plain allocations: they cost little.
  static constexpr qint64 kMinimumPooledBytes = 2 * 1024 * 1024;

  // Holds at most `limitBytes` of buffers, in use or free.
  explicit MediaReadBufferPool(qint64 limitBytes) : limitBytes_(limitBytes) {}

  // The pool the media reads share: as much as one read may hold.
  static MediaReadBufferPool& shared();

  // `size` bytes, their contents undefined. A free pooled buffer is reused
  // when it wastes at most a quarter of `size`; otherwise free buffers make
  // room for a new pooled one, least recently used first; if buffers in use
  // hold the room, the read gets a buffer of its own.
  MediaReadBuffer take(qint64 size);

  // The capacity of every buffer the pool holds, in use or free.
  qint64 pooledBytes() const;

 private:
  struct Entry {
    QByteArray storage;
    quint64 lastUse = 0;
  };

  const qint64 limitBytes_;
  mutable std::mutex mutex_;
  QList<Entry> entries_;
  qint64 pooledBytes_ = 0;
  quint64 uses_ = 0;
};

// A fresh buffer of `size` bytes, asking for huge pages where it spans
// them; a null QByteArray when memory is short.
QByteArray allocateMediaReadBytes(qint64 size);

}  // namespace zarn::qtquick
