// The application and music volumes and the level the karaoke route plays
// at after the loudness curve and the transport's fades.
#include <QTimer>

#include <cmath>

#include "audio/output_volume.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {
namespace {

// Rounds because a plain cast cuts off: 0.29 times 100 is slightly below 29 in binary and would
// show as 28.
int percent(double volume) { return static_cast<int>(std::round(volume * 100.0)); }

}  // namespace

double ZarnQtQuickOperatorState::appOutputGain() const { return audio::loudnessCurve(appVolume_); }

double ZarnQtQuickOperatorState::effectiveMusicVolume() const {
  audio::MusicVolumeInputs in;
  in.appVolume = appVolume_;
  in.musicVolume = musicVolume_;
  in.playing = playbackStatus_ == QLatin1String("playing");
  // One fading filler deck is enough, whichever of the two it is.
  in.deckFadingOut = fillerDeckAStatus_ == QLatin1String("fadingOut") || fillerDeckBStatus_ == QLatin1String("fadingOut");
  in.crossfadeEnabled = crossfadeEnabled_;
  in.introFadeSeconds = introFadeSeconds_;
  in.outroFadeSeconds = outroFadeSeconds_;
  in.positionMilliseconds = playbackPositionMilliseconds_;
  in.durationMilliseconds = playbackDurationMilliseconds_;
  // -1 stands for no recorded start. A start at 5000 and a clock at 6500 give 1500.
  in.sinceStartMilliseconds = playbackStartedAt_ > 0 ? static_cast<double>(effectsNow() - playbackStartedAt_) : -1.0;
  return audio::effectiveMusicVolume(in);
}

// Has to run after a change to what effectiveMusicVolume reads, since the pipeline only keeps the
// last level it was given.
void ZarnQtQuickOperatorState::applyMainRouteVolume() {
  if (mainAudioPipeline_ != nullptr) mainAudioPipeline_->setVolume(effectiveMusicVolume());
}

// Sets the given level as it is, past the calculation; the next applyMainRouteVolume replaces it.
void ZarnQtQuickOperatorState::setMainAudioRouteVolume(double volume) {
  if (mainAudioPipeline_ != nullptr) mainAudioPipeline_->setVolume(volume);
}

void ZarnQtQuickOperatorState::setAppVolume(double volume) {
  const double value = zarn_clamp_volume(volume, appVolume_);
  if (std::fabs(value - appVolume_) < 0.0001) return;
  appVolume_ = value;
  status_ = QStringLiteral("App volume %1%").arg(percent(value));
  applyMainRouteVolume();
  scheduleSettingsSave(true);
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::setMusicVolume(double volume) {
  if (core() == nullptr) return;
  const double value = zarn_clamp_volume(volume, musicVolume_);
  if (value == musicVolume_) return;
  zarn_core_set_music_volume(core(), value);
  // Read back from the core, so the member, the status text and the route all use the value the
  // core really holds.
  musicVolume_ = zarn_core_music_volume(core());
  status_ = QStringLiteral("Music volume %1%").arg(percent(musicVolume_));
  applyMainRouteVolume();
  scheduleSettingsSave(true);
  // Starting a running timer begins its wait again, so a dragged slider leads to one recovery save
  // after the last change. Without a writer, or while recovery is protected, none is scheduled.
  if (recoveryWriter_ && !recoveryProtected_ && recoverySaveTimer_ != nullptr) recoverySaveTimer_->start();
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::setMasterVolumeAtStartup(double volume) {
  const double value = zarn_clamp_volume(volume, masterVolumeAtStartup());
  // The first call is stored even if the value equals the current one, because it also marks the
  // volume as held. Later equal calls write nothing.
  if (masterVolumeAtStartupHeld_ && value == masterVolumeAtStartup_) return;
  masterVolumeAtStartup_ = value;
  masterVolumeAtStartupHeld_ = true;
  saveSettings(false);
  emit changed();
}

}  // namespace zarn::qtquick
