// Reading a whole media file into memory within a byte limit, as a work
// queue job: media are played from memory, never streamed from disk.
#pragma once

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>

namespace zarn::qtquick {

// {"ok": true, "bytes": content}; {"cancelled": true} when the flag is set
// before or between 1 MiB chunks; else {"ok": false, "reason"} with
// "unreadable" (not a readable regular file), "size" (below 1 byte or over
// the limit; "bytes" then holds the size), "open", "short-read" or
// "changed" (the file's size or end moved while it was read). A FIFO or
// device is never opened.
QVariantMap readBoundedMediaFile(const QString& path, qint64 limit, const std::shared_ptr<std::atomic_bool>& cancel);

}  // namespace zarn::qtquick
