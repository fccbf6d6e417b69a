/*
 * Tests audio held in memory by decoding just its first buffer, and hands the same bytes back in
 * the result map when that works.
 */
#include "playback/prepared_audio_check.h"

#include "audio/zarn_media_decoder.h"

namespace zarn::qtquick {

namespace {

constexpr qint64 kPreparedAudioLimit = 268435456;

bool cancelled(const std::shared_ptr<std::atomic_bool>& cancel) { return cancel && cancel->load(); }

QVariantMap refused(const QString& detail) {
  return {{QStringLiteral("ok"), false},
          {QStringLiteral("reason"), QStringLiteral("Audio cannot be decoded: %1").arg(detail)}};
}

}  // namespace

QVariantMap qualifyPreparedAudio(const QByteArray& bytes, const std::shared_ptr<std::atomic_bool>& cancel) {
  if (cancelled(cancel)) return {{QStringLiteral("cancelled"), true}};
  // The size is checked before the decoder sees the bytes; exactly 256 MiB still passes.
  if (bytes.isEmpty() || bytes.size() > kPreparedAudioLimit) {
    return refused(QStringLiteral("Prepared audio must be nonempty and within the 256 MiB playback limit"));
  }
  const ZarnMediaDecoder::FirstBuffer first = ZarnMediaDecoder::decodeFirstBuffer(bytes);
  // The flag may be set while the decoder runs, and a cancellation then takes precedence over a
  // decode failure.
  if (cancelled(cancel)) return {{QStringLiteral("cancelled"), true}};
  if (!first.ok) return refused(first.detail.isEmpty() ? QStringLiteral("Cannot open prepared audio") : first.detail);
  return {{QStringLiteral("ok"), true}, {QStringLiteral("bytes"), bytes}};
}

}  // namespace zarn::qtquick
