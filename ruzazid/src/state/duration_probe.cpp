// The queue durations: every queued song (and every guest request waiting
// for a decision) is measured once, one file at a time. The file is read on
// the Background lane, then the probe player opens the bytes from memory;
// whatever the player reports first ends the probe through a timer armed
// for that probe alone (a timer of a replaced probe does nothing).
#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QTimer>

#include "playback/duration_media_read.h"
#include "rotation/clock_time.h"
#include "state/string_from_core_text.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

constexpr int kProbeTimeoutMilliseconds = 5000;

// Fixture data of the interface self-test is never measured.
bool measuringSkipped() {
  const QByteArray root = qgetenv("ZARN_UI_SMOKE_DATA_ROOT");
  return !root.trimmed().isEmpty() && !qEnvironmentVariableIsSet("ZARN_REAL_MEDIA_SMOKE") &&
         !qEnvironmentVariableIsSet("ZARN_WORKFLOW_SMOKE");
}

}  // namespace

QString ZarnQtQuickOperatorState::queueEntryDurationText(const QString& path) const {
  return formatQueuedDuration(mediaDurations_.value(path, 0));
}

void ZarnQtQuickOperatorState::rebuildQueueDurations() {
  zarn_core* context = core();
  // Guest requests waiting for a decision are signed too: a new one is
  // measured without waiting for the queue to change.
  QStringList pendingPaths;
  QByteArray pendingBytes;
  for (const QVariant& value : std::as_const(remoteQueueRequestRows_)) {
    const QVariantMap row = value.toMap();
    if (row.value(QStringLiteral("state")).toString() != QLatin1String("pending")) continue;
    const QString path = row.value(QStringLiteral("path")).toString();
    pendingPaths.append(path);
    pendingBytes.append("pending").append('\0').append(path.toUtf8()).append('\0');
  }
  // The queue's ids and paths change only with its revision: the same
  // revision of the same core with the same requests signs as last time,
  // without walking the queue. The revision is read before the walk, so a
  // change during it leaves an older key.
  const quint64 revision = context != nullptr ? zarn_core_queue_revision(context) : 0;
  if (queueDurationKey_.valid && queueDurationKey_.context == context && queueDurationKey_.queueRevision == revision &&
      queueDurationKey_.pendingBytes == pendingBytes)
    return;
  QStringList collected;
  QByteArray signedBytes;
  const int count = context != nullptr ? zarn_core_queue_count(context) : 0;
  collected.reserve(count + pendingPaths.size());
  for (int n = 0; n < count; ++n) {
    const int id = zarn_core_queue_entry_id(context, n);
    const QString path = stringFromCoreText(zarn_core_queue_entry_path(context, n));
    collected.append(path);
    signedBytes.append(QByteArray::number(id)).append('\0').append(path.toUtf8()).append('\0');
  }
  const qsizetype queued = collected.size();
  collected.append(pendingPaths);
  signedBytes.append(pendingBytes);
  queueDurationKey_ = {true, context, revision, pendingBytes};
  const QString signature =
      QString::fromLatin1(QCryptographicHash::hash(signedBytes, QCryptographicHash::Sha256).toHex());
  if (signature == queueDurationSignature_) return;

  writeSessionTraceEvent(QStringLiteral("duration.queue"),
                         {{QStringLiteral("queuedPaths"), qint64(queued)},
                          {QStringLiteral("generation"), durationProbeGeneration_}});

  queueDurationSignature_ = signature;
  ++durationProbeGeneration_;
  durationProbePath_.clear();
  durationProbePlayer_->stop();
  durationProbePlayer_->setSourceBytes(QByteArray());
  durationProbeBuffer_->close();
  durationProbeBuffer_->setData(QByteArray());
  pendingDurationPaths_.clear();
  QSet<QString> appended;
  for (const QString& path : std::as_const(collected)) {
    if (path.isEmpty() || mediaDurations_.contains(path) || appended.contains(path)) continue;
    appended.insert(path);
    pendingDurationPaths_.append(path);
  }
  setRotationQueueDuration(static_cast<double>(totalQueuedDurationMs()) / 1000.0);
  loadNextQueueDuration();
}

void ZarnQtQuickOperatorState::loadNextQueueDuration() {
  if (!durationProbePath_.isEmpty() || shuttingDown_.load() || queuedMediaDecodingHeld()) return;
  if (measuringSkipped()) {
    for (const QString& path : std::as_const(pendingDurationPaths_)) {
      mediaDurations_.insert(path, 0);
      ++durationsRevision_;
    }
    pendingDurationPaths_.clear();
    return;
  }
  if (pendingDurationPaths_.isEmpty()) return;
  durationProbePath_ = pendingDurationPaths_.takeFirst();
  const quint64 generation = ++durationProbeGeneration_;
  const QString path = durationProbePath_;
  writeSessionTraceEvent(QStringLiteral("duration.begin"),
                         {{QStringLiteral("generation"), generation},
                          {QStringLiteral("pending"), qint64(pendingDurationPaths_.size())},
                          {QStringLiteral("extension"), QFileInfo(path).suffix()}});
  const MediaCancelFlag flag = std::make_shared<std::atomic_bool>(false);
  runMediaCheck([path, flag] { return readMediaForDuration(path, flag); },
                [this, generation, path](const QVariantMap& result) {
                  applyDurationMeasureRead(generation, path, result);
                },
                ZarnMediaWorkQueue::Background, flag);
}

void ZarnQtQuickOperatorState::applyDurationMeasureRead(quint64 generation, const QString& path,
                                                        const QVariantMap& result) {
  if (generation != durationProbeGeneration_ || path != durationProbePath_) return;
  if (!result.value(QStringLiteral("ok")).toBool()) {
    finishQueueDurationProbe(0);
    return;
  }
  // The buffer shares the read's bytes; the player takes its own copy of
  // the reference.
  durationProbeBuffer_->close();
  durationProbeBuffer_->setData(result.value(QStringLiteral("bytes")).toByteArray());
  durationProbeBuffer_->open(QIODevice::ReadOnly);
  durationProbePlayer_->setSourceDevice(
      durationProbeBuffer_, QUrl::fromLocalFile(result.value(QStringLiteral("audioPath")).toString()));
  scheduleDurationProbe(0, kProbeTimeoutMilliseconds);
}

void ZarnQtQuickOperatorState::scheduleDurationProbe(qint64 fallbackMilliseconds, int delayMilliseconds) {
  if (durationProbePath_.isEmpty()) return;
  const quint64 generation = durationProbeGeneration_;
  const QString path = durationProbePath_;
  QTimer::singleShot(delayMilliseconds, this, [this, generation, path, fallbackMilliseconds] {
    if (generation != durationProbeGeneration_ || path != durationProbePath_) return;
    const qint64 measured = durationProbePlayer_ != nullptr ? durationProbePlayer_->duration() : 0;
    finishQueueDurationProbe(std::max(fallbackMilliseconds, measured));
  });
}

void ZarnQtQuickOperatorState::finishQueueDurationProbe(qint64 milliseconds) {
  if (durationProbePath_.isEmpty()) return;
  writeSessionTraceEvent(QStringLiteral("duration.finish"),
                         {{QStringLiteral("generation"), durationProbeGeneration_},
                          {QStringLiteral("milliseconds"), milliseconds}});
  ++durationProbeGeneration_;
  // 0 marks a file that could not be measured: it is not tried again.
  mediaDurations_.insert(durationProbePath_, std::max<qint64>(0, milliseconds));
  ++durationsRevision_;
  durationProbePath_.clear();
  durationProbePlayer_->stop();
  durationProbePlayer_->setSourceBytes(QByteArray());
  durationProbeBuffer_->close();
  durationProbeBuffer_->setData(QByteArray());
  setRotationQueueDuration(static_cast<double>(totalQueuedDurationMs()) / 1000.0);
  decorateRemoteRequestRows();
  emit changed();
  loadNextQueueDuration();
}

}  // namespace zarn::qtquick
