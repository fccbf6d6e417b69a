#include "playback/bounded_media_read.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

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

// One thread copying a big cached file into fresh memory runs well below
// what memory allows, so helpers copy the later stretches of a large file
// beside it. They copy only what the page cache already holds: a file on a
// slow disk is still read in one pass, front to back, by this thread.
constexpr qint64 kStripedReadBytes = 32LL * 1024 * 1024;
constexpr int kReadStripes = 4;

enum class StripedRead { Done, Short, Cancelled };

// Reads [from, to) in chunks; returns where it stopped. With `onlyCached`
// it stops at the first byte the cache lacks, or at any failure.
qint64 readStretch(const platform::RegularFile& file, char* data, qint64 from, qint64 to, bool onlyCached,
                   const MediaCancelFlag& cancel) {
  qint64 done = from;
  while (done < to) {
    if (cancelled(cancel)) break;
    const qint64 want = std::min(kMediaReadChunkBytes, to - done);
    auto got = file.readAt(data + done, static_cast<uint64_t>(want), static_cast<uint64_t>(done), onlyCached);
    if (!got || *got < 1) break;
    done += static_cast<qint64>(*got);
  }
  return done;
}

StripedRead readStriped(const platform::RegularFile& file, char* data, qint64 size, const MediaCancelFlag& cancel) {
  const int stripes = size >= kStripedReadBytes ? kReadStripes : 1;
  // Stripe edges on chunk boundaries, the first stripe this thread's.
  const qint64 stripe = (size / stripes + kMediaReadChunkBytes - 1) / kMediaReadChunkBytes * kMediaReadChunkBytes;
  std::array<qint64, kReadStripes + 1> edges{};
  for (int n = 0; n <= stripes; ++n) edges[n] = std::min(size, stripe * n);
  edges[stripes] = size;
  std::array<qint64, kReadStripes> reached{};
  for (int n = 0; n < stripes; ++n) reached[n] = edges[n];
  std::vector<std::thread> helpers;
  for (int n = 1; n < stripes; ++n) {
    try {
      helpers.emplace_back([&, n] { reached[n] = readStretch(file, data, edges[n], edges[n + 1], true, cancel); });
    } catch (const std::system_error&) {
      break;  // no thread to spare: this thread reads the stripe below
    }
  }
  reached[0] = readStretch(file, data, edges[0], edges[1], false, cancel);
  for (std::thread& helper : helpers) helper.join();
  // What the helpers left (not cached, or failed) is read here, in order.
  for (int n = 0; n < stripes; ++n) {
    if (cancelled(cancel)) return StripedRead::Cancelled;
    if (reached[n] < edges[n + 1]) reached[n] = readStretch(file, data, reached[n], edges[n + 1], false, cancel);
    if (cancelled(cancel)) return StripedRead::Cancelled;
    if (reached[n] < edges[n + 1]) return StripedRead::Short;
  }
  return StripedRead::Done;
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
  const StripedRead read = readStriped(*file, buffer.data, size, cancel);
  if (read == StripedRead::Cancelled) return cancelledResult();
  if (read == StripedRead::Short) return refusal(QStringLiteral("short-read"));
  // At its end the file must still be the size it was opened with.
  char extra = 0;
  auto tail = file->readAt(&extra, 1, static_cast<uint64_t>(size));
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
