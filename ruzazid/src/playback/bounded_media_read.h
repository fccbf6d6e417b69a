// Whole-file media reads for playing from memory. They run inside work
// queue jobs on lane threads and share nothing but their arguments, the
// cancel flag, which they test between 1 MiB chunks, and the pool of read
// buffers (media_read_buffer_pool.h). A result's bytes may share their
// storage with the pool: writing to them copies all of them first.
//
// Results: {"cancelled": true}; {"ok": false, "reason": code} with the codes
// "unreadable" (missing, unreadable or not a regular file; a FIFO is never
// opened), "size" (empty or over the limit; "bytes" then holds the size),
// "open", "short-read" and "changed" (the file grew or shrank meanwhile);
// or {"ok": true, "bytes": the whole file}.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>

namespace zarn::qtquick {

using MediaCancelFlag = std::shared_ptr<std::atomic_bool>;

// The largest file any preparation holds in memory (256 MiB).
inline constexpr qint64 kPlaybackMediaByteLimit = 268435456;
// The size of one read between two cancel checks (1 MiB).
inline constexpr qint64 kMediaReadChunkBytes = 1048576;

// Reads the whole regular file within `limit` bytes; links are followed.
QVariantMap readBoundedMediaFile(const QString& path, qint64 limit, const MediaCancelFlag& cancel);

// The karaoke player's read: a final symbolic link is refused ("Audio
// symlinks are not supported"), then the bytes must decode
// (qualifyPreparedAudio).
QVariantMap readPlaybackAudioFile(const QString& path, qint64 limit, const MediaCancelFlag& cancel);

// Proves that the bytes decode, in memory: {"ok": true, "bytes"} or
// {"cancelled": true} or {"ok": false, "reason": "Audio cannot be decoded: %1"}.
QVariantMap qualifyPreparedAudio(const QByteArray& bytes, const MediaCancelFlag& cancel);

}  // namespace zarn::qtquick
