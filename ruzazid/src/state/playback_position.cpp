// The karaoke position beside the interface's player (progress reports,
// seeks throttled while a slider moves, jogs) and the adjustments that
// shape a performance: jog and skip intervals, fades, tempo, key and the
// CD+G lyric sync offset.
#include <QTimer>

#include <cmath>

#include "playback/playback_position_plan.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {

// Gathers the stored state, lets planPlaybackProgress decide, and writes the result back. A report
// that ends the playable window is dropped before it can alter the stored position.
void ZarnQtQuickOperatorState::updatePlaybackProgress(double positionMilliseconds, double durationMilliseconds) {
  if (finishAtPlayableWindowEnd(positionMilliseconds)) return;
  PlaybackProgressInputs in;
  in.reportedPosition = positionMilliseconds;
  in.reportedDuration = durationMilliseconds;
  in.storedPosition = playbackPositionMilliseconds_;
  in.storedDuration = playbackDurationMilliseconds_;
  in.storedFraction = audiencePlaybackProgress_;
  in.lastRecoveryPosition = lastRecoveryPositionMs_;
  in.playing = playbackStatus_ == QLatin1String("playing");
  in.crossfadeEnabled = crossfadeEnabled_;
  in.deckFadingOut =
      fillerDeckAStatus_ == QLatin1String("fadingOut") || fillerDeckBStatus_ == QLatin1String("fadingOut");
  in.lastPublish = lastProgressPublishAt_;
  // The time is read once, so the stamp stored after publishing is the same moment the plan was
  // judged by.
  in.now = effectsNow();
  const PlaybackProgressPlan plan = planPlaybackProgress(in);
  playbackPositionMilliseconds_ = plan.position;
  playbackDurationMilliseconds_ = plan.duration;
  audiencePlaybackProgress_ = plan.fraction;
  if (plan.recoveryMoved) {
    lastRecoveryPositionMs_ = plan.position;
    scheduleRecoverySave();
  }
  // Position, duration and fraction are already stored at this point; only the signals are held
  // back.
  if (!plan.publish) return;
  lastProgressPublishAt_ = in.now;
  emit playbackProgressChanged();
  if (plan.republishControls) publishPlaybackControlState();
}

// The timer is stopped first, so an older throttled position cannot fire afterwards and undo this
// seek. The lyric timeline is dropped even when the seek is refused.
void ZarnQtQuickOperatorState::seekPlayback(double positionMilliseconds) {
  seekTimer_->stop();
  invalidateCdgTimeline();
  lastRequestedCdgFrame_ = -1;
  const SeekPlan plan = planSeek(!currentPath_.isEmpty(), positionMilliseconds, playbackDurationMilliseconds_);
  if (plan.accepted) {
    // The clamped target is used for the stored position, the lyric frame and the player alike, so
    // the three agree. It is stored before the signal, and connected code can already read it.
    const double target = clampToPlayableWindow(plan.position);
    playbackPositionMilliseconds_ = target;
    requestCdgFrame(target);
    status_ = plan.message;
    emit seekRequested(target);
    lastProgressPublishAt_ = effectsNow();
    emit playbackProgressChanged();
  } else {
    status_ = plan.message;
  }
  publishPlaybackControlState();
}

// Keeps only the newest position: if 1000, 2000 and 3000 arrive while the timer runs, 3000 is the
// one left. The final position skips the wait. Values that are not finite are ignored.
void ZarnQtQuickOperatorState::requestPlaybackSeek(double positionMilliseconds, bool finalPosition) {
  if (!std::isfinite(positionMilliseconds)) return;
  pendingSeekMilliseconds_ = positionMilliseconds;
  if (finalPosition) {
    seekTimer_->stop();
    seekPlayback(pendingSeekMilliseconds_);
    return;
  }
  // A running timer is not restarted, since each slider movement would then push the seek further
  // away.
  if (!seekTimer_->isActive()) seekTimer_->start();
}

void ZarnQtQuickOperatorState::jogPlayback(double seconds) {
  const JogPlan plan = planJog(seconds, playbackPositionMilliseconds_);
  seekPlayback(plan.target);
  if (currentPath_.isEmpty()) return;
  // seekPlayback has set its own text, so the jog message must come after it. With nothing loaded,
  // the seek's text stays.
  status_ = plan.message;
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::resetPlaybackAdjustments() {
  playbackTempo_ = 1.0;
  playbackKeySemitones_ = 0;
  mainAudioPipeline_->setTempoAndKey(1.0, 0);
  status_ = QStringLiteral("Playback tempo and key reset");
  scheduleSettingsSave(true);
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::setJogSeconds(int value) {
  // Zero becomes 1 and 90 becomes 60. An unchanged value returns before any save.
  const int seconds = std::clamp(value, 1, 60);
  if (seconds == jogSeconds_) return;
  jogSeconds_ = seconds;
  status_ = QStringLiteral("Jog interval %1 seconds").arg(seconds);
  scheduleSettingsSave(true);
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::setRuzazidSkipSeconds(int value) {
  // Zero is allowed here, unlike the jog interval.
  const int seconds = std::clamp(value, 0, 10);
  if (seconds == ruzazidSkipSeconds_) return;
  ruzazidSkipSeconds_ = seconds;
  status_ = QStringLiteral("Ruzazid tracks start at %1 seconds").arg(seconds);
  scheduleSettingsSave(true);
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::setIntroFadeSeconds(int value) {
  // Fades run from 0 to 30 seconds and change without a status text.
  const int seconds = std::clamp(value, 0, 30);
  if (seconds == introFadeSeconds_) return;
  introFadeSeconds_ = seconds;
  scheduleSettingsSave(true);
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::setOutroFadeSeconds(int value) {
  const int seconds = std::clamp(value, 0, 30);
  if (seconds == outroFadeSeconds_) return;
  outroFadeSeconds_ = seconds;
  scheduleSettingsSave(true);
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::setPlaybackTempo(double value) {
  // NaN and infinity fall back to normal speed instead of a limit, while 1.7 becomes 1.5.
  const double tempo = std::isfinite(value) ? std::clamp(value, 0.5, 1.5) : 1.0;
  // The tolerance keeps rounding noise from a control from causing a save.
  if (std::abs(playbackTempo_ - tempo) < 0.0001) return;
  playbackTempo_ = tempo;
  // The pipeline takes tempo and key together, so the unchanged key is passed along.
  mainAudioPipeline_->setTempoAndKey(playbackTempo_, playbackKeySemitones_);
  status_ = QStringLiteral("Playback tempo %1x").arg(tempo, 0, 'f', 2);
  scheduleSettingsSave(true);
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::setPlaybackKeySemitones(int value) {
  const int key = std::clamp(value, -6, 6);
  if (key == playbackKeySemitones_) return;
  playbackKeySemitones_ = key;
  mainAudioPipeline_->setTempoAndKey(playbackTempo_, playbackKeySemitones_);
  // Only positive keys need a sign added: a request for 9 is clamped and shown as "+6", while -3
  // brings its own sign and 0 has none.
  status_ = QStringLiteral("Playback key %1%2").arg(key >= 1 ? QStringLiteral("+") : QString()).arg(key);
  scheduleSettingsSave(true);
  publishPlaybackControlState();
}

// Does nothing without a CD+G file. The limit comes from the core and applies in both directions.
// No settings save is scheduled here.
void ZarnQtQuickOperatorState::setLyricsSyncMilliseconds(int value) {
  if (currentCdgPath().isEmpty()) return;
  const int limit = zarn_lyrics_sync_limit_ms();
  const int offset = std::clamp(value, -limit, limit);
  if (offset == lyricsSyncMilliseconds_) return;
  lyricsSyncMilliseconds_ = offset;
  ++lyricsSyncChangeCount_;
  invalidateCdgTimeline();
  writeSessionTraceEvent(QStringLiteral("cdg.sync"), {{QStringLiteral("offsetMs"), offset},
                                                      {QStringLiteral("changes"), lyricsSyncChangeCount_},
                                                      {QStringLiteral("playing"), playbackStatus_ == QLatin1String("playing")}});
  lastRequestedCdgFrame_ = -1;
  // When the song is not playing, a frame is requested at the stored position so the new offset
  // takes effect there; during playback none is requested here.
  if (playbackStatus_ != QLatin1String("playing")) requestCdgFrame(playbackPositionMilliseconds_);
  emit lyricsSyncChanged();
}

}  // namespace zarn::qtquick
