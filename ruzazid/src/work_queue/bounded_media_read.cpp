/*
 * Loads one file whole into memory, testing the cancel flag between steps so a long read can be
 * abandoned. The size measured first fixes the buffer and is compared again at the end, so a file
 * seen to grow or shrink meanwhile is refused.
 */
#include "work_queue/bounded_media_read.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "zarn/platform/regular_file.h"

namespace zarn::qtquick {
namespace {

constexpr qint64 kChunk = 1048576;

QVariantMap failed(const char* reason) {
  return {{QStringLiteral("ok"), false}, {QStringLiteral("reason"), QString::fromLatin1(reason)}};
}

}  // namespace

QVariantMap readBoundedMediaFile(const QString& path, qint64 limit, const std::shared_ptr<std::atomic_bool>& cancel) {
  const auto cancelled = [&cancel] { return cancel && cancel->load(); };
  const QVariantMap stop{{QStringLiteral("cancelled"), true}};
  if (cancelled()) return stop;
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) return failed("unreadable");
  const qint64 size = info.size();
  if (size < 1 || size > limit) {
    QVariantMap result = failed("size");
    result.insert(QStringLiteral("bytes"), size);
    return result;
  }
  if (cancelled()) return stop;
  auto file = platform::RegularFile::open(QFile::encodeName(path).toStdString());
  if (!file) return failed(file.error().refusal() == platform::Refusal::NotRegularFile ? "unreadable" : "open");
  // Can stay uninitialized because it is returned only after the loop has filled every byte.
  QByteArray bytes(size, Qt::Uninitialized);
  qint64 done = 0;
  while (done < size) {
    if (cancelled()) return stop;
    // A file of 2.5 MiB takes at least three reads, of up to 1, 1 and 0.5 MiB; a shorter read just
    // advances `done` by less.
    const auto got = file.value().read(bytes.data() + done, static_cast<uint64_t>(std::min(kChunk, size - done)));
    if (!got || got.value() < 1) return failed("short-read");
    done += static_cast<qint64>(got.value());
  }
  if (cancelled()) return stop;
  char probe = 0;
  // Nothing may follow the expected end: a byte read here means the file grew.
  const auto more = file.value().read(&probe, 1);
  if (!more || more.value() != 0 || QFileInfo(path).size() != size) return failed("changed");
  return {{QStringLiteral("ok"), true}, {QStringLiteral("bytes"), bytes}};
}

}  // namespace zarn::qtquick
