// The opening-silence skip of CD+G songs: the current song's bytes held in
// memory are measured on the Background lane, and the karaoke start waits
// for the result when the operator presses Play first. A generation number
// makes late results harmless.
#include <QFileInfo>

#include "audio/audio_decoder_qualification.h"
#include "playback/media_source_rules.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::prepareGapKiller() {
  if (gapKillerAnalysing_ && gapKillerCancel_) gapKillerCancel_->store(true);
  const quint64 generation = ++gapKillerGeneration_;
  gapKillerAnalysing_ = false;
  if (!(gapKillerEnabled_ && gapKillerStartPending_ && gapKillerPendingPath_ == currentPath_)) {
    gapKillerStartPending_ = false;
    gapKillerPendingPath_.clear();
  }
  gapKillerStartMilliseconds_ = 0;

  if (gapKillerEnabled_ && !activeCdgPath().isEmpty() && !preloadedMediaBytes_.isEmpty() &&
      sameAbsoluteFilePath(preloadedMediaPath_, currentPath_)) {
    gapKillerAnalysing_ = true;
    gapKillerCancel_ = std::make_shared<std::atomic_bool>(false);
    const MediaCancelFlag flag = gapKillerCancel_;
    const QByteArray bytes = preloadedMediaBytes_;
    const int keepMilliseconds = gapKillerKeepSeconds_ * 1000;
    runMediaCheck(
        [bytes, flag, keepMilliseconds] {
          const AudioDecoderQualification result =
              measureOpeningSilence(bytes, [flag] { return flag->load(); }, keepMilliseconds);
          const bool measured = result.status == AudioDecoderQualification::Qualified;
          return QVariantMap{{QStringLiteral("start"), measured ? result.openingSilenceMs : 0.0}};
        },
        [this, flag, generation](const QVariantMap& result) {
          if (flag->load() || generation != gapKillerGeneration_ || shuttingDown_.load()) return;
          gapKillerStartMilliseconds_ = result.value(QStringLiteral("start")).toDouble();
          gapKillerAnalysing_ = false;
          publishPlaybackControlState();
          releaseGapKillerStart();
        },
        ZarnMediaWorkQueue::Background, flag);
    return;
  }
  // Nothing will be measured for this song: a start held for it goes now,
  // unmeasured, rather than waiting for a result that never comes.
  if (gapKillerStartPending_) QMetaObject::invokeMethod(this, [this, generation] {
      if (generation == gapKillerGeneration_ && !shuttingDown_.load()) releaseGapKillerStart();
    }, Qt::QueuedConnection);
}

void ZarnQtQuickOperatorState::releaseGapKillerStart() {
  const bool pending = gapKillerStartPending_;
  gapKillerStartPending_ = false;
  gapKillerPendingPath_.clear();
  if (!pending) return;
  const char* status = zarn_core_playback_status(core());
  if (status != nullptr && QLatin1String(status) == QLatin1String("stopped")) playPause();
}

}  // namespace zarn::qtquick
