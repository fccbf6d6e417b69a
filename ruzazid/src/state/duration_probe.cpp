// The queue-duration probe's watchdog and re-check: a timer armed for one
// song's probe acts only while that probe is still the running one.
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

}  // namespace zarn::qtquick
