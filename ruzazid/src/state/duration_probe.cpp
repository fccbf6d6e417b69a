// The queue-duration probe: its watchdog and re-check (a timer armed for one
// song's probe acts only while that probe is still the running one) and its end.
#include <QTimer>

#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::scheduleDurationProbe(qint64 fallbackMilliseconds, int delayMilliseconds) {
  if (durationProbePath_.isEmpty()) return;
  const quint64 generation = durationProbeGeneration_;
  const QString path = durationProbePath_;
  QTimer::singleShot(delayMilliseconds, this, [this, generation, path, fallbackMilliseconds] {
    if (generation != durationProbeGeneration_ || path != durationProbePath_) return;
    const qint64 measured = durationProbePlayer_ != nullptr ? durationProbePlayer_->duration() : 0;
    finishDurationProbe(std::max(fallbackMilliseconds, measured));
  });
}

void ZarnQtQuickOperatorState::finishDurationProbe(qint64 milliseconds) {
  writeSessionTraceEvent(QStringLiteral("duration.finish"),
                         {{QStringLiteral("generation"), durationProbeGeneration_},
                          {QStringLiteral("milliseconds"), milliseconds}});
  ++durationProbeGeneration_;
  if (milliseconds > 0 && !durationProbePath_.isEmpty()) {
    mediaDurations_.insert(durationProbePath_, milliseconds);
    ++durationsRevision_;
  }
  durationProbePath_.clear();
  if (durationProbePlayer_ != nullptr) {
    durationProbePlayer_->stop();
    durationProbePlayer_->setSourceBytes(QByteArray());
  }
  rebuildQueueDurations();
  emit changed();
}

}  // namespace zarn::qtquick
