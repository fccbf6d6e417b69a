// The duration probe's media player, made on first use: constructing a
// QMediaPlayer loads the media backend and its ~100 libraries, tens of
// milliseconds that start-up would otherwise spend before "Ready".
#include <QMediaPlayer>

#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

QMediaPlayer* ZarnQtQuickOperatorState::durationProbe() {
  if (durationProbePlayer_ != nullptr || shuttingDown_.load()) return durationProbePlayer_;
  durationProbePlayer_ = new QMediaPlayer(this);
  connect(durationProbePlayer_, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
    if (duration > 0 && !durationProbePath_.isEmpty()) scheduleDurationProbe(duration, 0);
  });
  connect(durationProbePlayer_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::InvalidMedia) {
      scheduleDurationProbe(0, 0);
    } else if (status == QMediaPlayer::LoadedMedia && durationProbePlayer_->duration() <= 0) {
      scheduleDurationProbe(0, 100);
    }
  });
  connect(durationProbePlayer_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
    if (error == QMediaPlayer::NoError) return;
    writeSessionTraceEvent(QStringLiteral("duration.error"), {{QStringLiteral("code"), static_cast<int>(error)}});
    scheduleDurationProbe(0, 0);
  });
  return durationProbePlayer_;
}

}  // namespace zarn::qtquick
