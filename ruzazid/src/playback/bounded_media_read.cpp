#include "playback/bounded_media_read.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>

#include "audio/audio_decoder_qualification.h"
#include "playback/media_read_buffer_pool.h"
#include "zarn/platform/regular_file.h"

namespace zarn::qtquick {
namespace {

const QString kOk = QStringLiteral("ok");
const QString kBytes = QStringLiteral("bytes");
const QString kReason = QStringLiteral("reason");

bool cancelled(const MediaCancelFlag& cancel) { return cancel && cancel->load(); }

QVariantMap cancelledResult() { return {{QStringLiteral("cancelled"), true}}; }

QVariantMap refusal(const QString& reason) { return {{kOk, false}, {kReason, reason}}; }

std::filesystem::path nativePath(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  return std::filesystem::path(std::string(encoded.constData(), static_cast<std::size_t>(encoded.size())));
}

// Opens first and looks at the descriptor, so a FIFO swapped in after a
// look at the path can never block the lane's one thread.
QVariantMap readMedia(const QString& path, qint64 limit, const MediaCancelFlag& cancel, bool followLinks) {
  if (cancelled(cancel)) return cancelledResult();
  if (path.isEmpty()) return refusal(QStringLiteral("unreadable"));
  auto file = platform::RegularFile::open(nativePath(path), followLinks);
  if (!file) {
    const platform::Error& error = file.error();
    if (error.refusal() == platform::Refusal::Link) return refusal(QStringLiteral("Audio symlinks are not supported"));
    const bool unreadable = error.refusal() == platform::Refusal::NotRegularFile || error.code() == ENOENT ||
                            error.code() == EACCES || error.code() == ENOTDIR || error.code() == EPERM ||
                            error.code() == ELOOP;
    return refusal(unreadable ? QStringLiteral("unreadable") : QStringLiteral("open"));
  }
  const qint64 size = static_cast<qint64>(file->size());
  if (size < 1 || size > limit) return {{kOk, false}, {kReason, QStringLiteral("size")}, {kBytes, size}};
  if (cancelled(cancel)) return cancelledResult();

  const MediaReadBuffer buffer = MediaReadBufferPool::shared().take(size);
  if (buffer.data == nullptr) return refusal(QStringLiteral("open"));
  char* data = buffer.data;
  qint64 done = 0;
  while (done < size) {
    if (cancelled(cancel)) return cancelledResult();
    const qint64 want = std::min(kMediaReadChunkBytes, size - done);
    auto got = file->read(data + done, static_cast<uint64_t>(want));
    if (!got || *got < 1) return refusal(QStringLiteral("short-read"));
    done += static_cast<qint64>(*got);
  }
  if (cancelled(cancel)) return cancelledResult();
  // At its end the file must still be the size it was opened with.
  char extra = 0;
  auto tail = file->read(&extra, 1);
  if (!tail || *tail != 0 || QFileInfo(path).size() != size) return refusal(QStringLiteral("changed"));
  return {{kOk, true}, {kBytes, buffer.bytes}};
}

}  // namespace

QVariantMap readBoundedMediaFile(const QString& path, qint64 limit, const MediaCancelFlag& cancel) {
  return readMedia(path, limit, cancel, true);
}

QVariantMap readPlaybackAudioFile(const QString& path, qint64 limit, const MediaCancelFlag& cancel) {
  if (cancelled(cancel)) return cancelledResult();
  QVariantMap read = readMedia(path, limit, cancel, false);
  if (!read.value(kOk).toBool()) return read;
  return qualifyPreparedAudio(read.value(kBytes).toByteArray(), cancel);
}

QVariantMap qualifyPreparedAudio(const QByteArray& bytes, const MediaCancelFlag& cancel) {
  if (cancelled(cancel)) return cancelledResult();
  const AudioDecoderQualification checked = qualifyPreparedAudio(bytes, [&cancel] { return cancelled(cancel); });
  if (checked.status == AudioDecoderQualification::Cancelled) return cancelledResult();
  if (checked.status == AudioDecoderQualification::Qualified) return {{kOk, true}, {kBytes, bytes}};
  const QString message = checked.detail.isEmpty() ? QStringLiteral("Cannot open prepared audio") : checked.detail;
  return refusal(QStringLiteral("Audio cannot be decoded: %1").arg(message));
}

}  // namespace zarn::qtquick
