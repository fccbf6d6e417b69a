// Echo, reverb and chorus: the track effects and the music effects, and
// what moves the track mixes with the music (effect patterns, the beat
// follower over the karaoke route's meters, and tap tempo).
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio/track_effects.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {
namespace {

using Settings = zarn::dsp::AudioEffectSettings;

// With eight taps kept, the tapped tempo averages over at most seven intervals.
constexpr int kMaxTaps = 8;
// Ten onsets give at most nine intervals for the tempo estimate, so old beats drop out as the
// music changes.
constexpr int kMaxOnsets = 10;

}  // namespace

// Milliseconds from effectsClock_ when one is set, otherwise from the steady clock, which does not
// jump when the wall clock is adjusted. Taps, patterns and beats all use this clock and compare
// only differences. Several time fields treat 0 as "not set".
qint64 ZarnQtQuickOperatorState::effectsNow() const {
  if (effectsClock_) return effectsClock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---- Track and music effects ----

Settings ZarnQtQuickOperatorState::trackEffectSettings() const {
  // Gathers the values the operator chose. The movement from patterns and beats is added later, in
  // pushEffectsToAudioProcessors, and is not written back to these members.
  Settings s;
  s.echoMix = echoMix_;
  s.echoDelayMilliseconds = echoDelayMilliseconds_;
  s.echoFeedback = echoFeedback_;
  s.reverbMix = reverbMix_;
  s.reverbRoomSize = reverbRoomSize_;
  s.chorusMix = chorusMix_;
  s.chorusRateHz = chorusRateHz_;
  s.chorusDepthMilliseconds = chorusDepthMilliseconds_;
  return s;
}

// The field pointer selects the rule and the member holds the stored value, so both must name the
// same setting. A value that changes nothing after admission returns early, without a push or a
// signal. The member is stored before the push because the push reads it back through
// trackEffectSettings.
void ZarnQtQuickOperatorState::setTrackEffectValue(double Settings::*field, double& member, double value) {
  const audio::EffectAdmission admitted = audio::admitEffectValue(audio::effectRuleFor(field), member, value);
  if (!admitted.changed) return;
  member = admitted.value;
  pushEffectsToAudioProcessors();
  emit effectsChanged();
}

void ZarnQtQuickOperatorState::setEchoMix(double value) { setTrackEffectValue(&Settings::echoMix, echoMix_, value); }
void ZarnQtQuickOperatorState::setEchoDelayMilliseconds(double value) {
  setTrackEffectValue(&Settings::echoDelayMilliseconds, echoDelayMilliseconds_, value);
}
void ZarnQtQuickOperatorState::setEchoFeedback(double value) {
  setTrackEffectValue(&Settings::echoFeedback, echoFeedback_, value);
}
void ZarnQtQuickOperatorState::setReverbMix(double value) { setTrackEffectValue(&Settings::reverbMix, reverbMix_, value); }
void ZarnQtQuickOperatorState::setReverbRoomSize(double value) {
  setTrackEffectValue(&Settings::reverbRoomSize, reverbRoomSize_, value);
}
void ZarnQtQuickOperatorState::setChorusMix(double value) { setTrackEffectValue(&Settings::chorusMix, chorusMix_, value); }
void ZarnQtQuickOperatorState::setChorusRateHz(double value) {
  setTrackEffectValue(&Settings::chorusRateHz, chorusRateHz_, value);
}
void ZarnQtQuickOperatorState::setChorusDepthMilliseconds(double value) {
  setTrackEffectValue(&Settings::chorusDepthMilliseconds, chorusDepthMilliseconds_, value);
}

QVariantMap ZarnQtQuickOperatorState::musicEffects() const {
  QVariantMap map;
  // The control table drives the map: each row supplies the key and the pointer to the setting it
  // reads.
  for (const audio::MusicEffectControl& row : audio::musicEffectControls()) {
    map.insert(QLatin1String(row.name), musicEffectSettings_.*row.field);
  }
  return map;
}

void ZarnQtQuickOperatorState::setMusicEffect(const QString& control, double value) {
  const audio::MusicEffectControl* row = audio::findMusicEffectControl(control);
  // An unknown control name is ignored without a signal.
  if (row == nullptr) return;
  // This is a reference into musicEffectSettings_, so the assignment below changes the settings
  // that are pushed to both music decks.
  double& field = musicEffectSettings_.*row->field;
  const audio::EffectAdmission admitted = audio::admitEffectValue(row->rule, field, value);
  if (!admitted.changed) return;
  field = admitted.value;
  pushEffectsToAudioProcessors();
  emit musicEffectsChanged();
}

void ZarnQtQuickOperatorState::resetMusicEffects() {
  musicEffectSettings_ = Settings{};
  pushEffectsToAudioProcessors();
  emit musicEffectsChanged();
}

// Returns the track effects to their defaults and also ends tap tempo, the beat estimate and any
// pattern. If those stayed, they could go on moving the mixes away from the defaults just
// restored. The music effects have their own reset and are left alone here.
void ZarnQtQuickOperatorState::resetEffects() {
  const Settings defaults;
  echoMix_ = defaults.echoMix;
  echoDelayMilliseconds_ = defaults.echoDelayMilliseconds;
  echoFeedback_ = defaults.echoFeedback;
  reverbMix_ = defaults.reverbMix;
  reverbRoomSize_ = defaults.reverbRoomSize;
  chorusMix_ = defaults.chorusMix;
  chorusRateHz_ = defaults.chorusRateHz;
  chorusDepthMilliseconds_ = defaults.chorusDepthMilliseconds;
  effectsTapTimes_.clear();
  effectsTapBpm_ = 0;
  effectsTapOverrideActive_ = false;
  resetEffectsBeatState();
  emit effectsChanged();
  clearEffectPattern();
  pushEffectsToAudioProcessors();
  emit effectsChanged();
}

// The main pipeline receives the track settings combined with the pattern and beat motion at this
// moment, while both music decks receive their settings unmoved. Because the result depends on the
// current time, the effects tick has to repeat this call while motion is active. A pipeline that
// does not exist yet is skipped.
void ZarnQtQuickOperatorState::pushEffectsToAudioProcessors() {
  if (mainAudioPipeline_ != nullptr) {
    audio::EffectMotion motion;
    motion.activePattern = activeEffectPattern_;
    motion.patternSteps = effectPatternSteps_;
    motion.patternStart = effectPatternStart_;
    motion.patternLength = effectPatternLength_;
    motion.beatBpm = effectsBeatBpm_;
    motion.beatConfidence = effectsBeatConfidence_;
    motion.lastBeat = effectsLastBeat_;
    mainAudioPipeline_->setEffects(audio::effectiveTrackEffects(trackEffectSettings(), motion, effectsNow()));
  }
  if (fillerAudioPipelineA_ != nullptr) fillerAudioPipelineA_->setEffects(musicEffectSettings_);
  if (fillerAudioPipelineB_ != nullptr) fillerAudioPipelineB_->setEffects(musicEffectSettings_);
}

// ---- Effect patterns ----

void ZarnQtQuickOperatorState::armEffectPattern(const QString& effect) {
  // Names match regardless of case, so "Echo" arms "echo". Any other name returns before the
  // current pattern is disturbed.
  const QString name = effect.toLower();
  if (name != QLatin1String("echo") && name != QLatin1String("reverb") && name != QLatin1String("chorus")) return;
  // The step keys must reach the filter whichever window has focus.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    for (QWindow* window : QGuiApplication::allWindows()) installFilterOnWindow(window);
  }
  // Arming starts a fresh recording: the running pattern and the earlier steps are dropped.
  armedEffectPattern_ = name;
  activeEffectPattern_.clear();
  effectPatternSteps_.clear();
  // Zero marks "no tap yet". The next tap then becomes the time origin, and the tick cannot finish
  // the recording before a tap has arrived.
  effectPatternRecordingStart_ = lastEffectPatternTap_ = effectPatternStart_ = effectPatternLength_ = 0;
  // The timer has to run during recording too, because its tick ends the recording after a pause.
  effectPatternTimer_->start();
  pushEffectsToAudioProcessors();
  emit effectsChanged();
}

// Appends one step but neither pushes nor signals; tapArmedEffectPattern does both after calling
// it. Without an armed effect the tap is ignored.
void ZarnQtQuickOperatorState::recordEffectPatternTap(qint64) {
  // Keys and the invokable share one clock (effectsNow), not the caller's.
  if (armedEffectPattern_.isEmpty()) return;
  const qint64 now = effectsNow();
  // The first tap is the origin, so the first step is 0. Taps at 10000, 10400 and 11000 ms are
  // stored as 0, 400 and 1000.
  if (effectPatternRecordingStart_ == 0) effectPatternRecordingStart_ = now;
  effectPatternSteps_.append(now - effectPatternRecordingStart_);
  lastEffectPatternTap_ = now;
  ++effectPatternTapPulse_;
}

void ZarnQtQuickOperatorState::tapArmedEffectPattern() {
  if (armedEffectPattern_.isEmpty()) return;
  recordEffectPatternTap(0);
  pushEffectsToAudioProcessors();
  emit effectsChanged();
}

void ZarnQtQuickOperatorState::finishArmedEffectPattern() {
  if (armedEffectPattern_.isEmpty()) return;
  // Finishing without a single tap counts as cancelling, since there is nothing to play.
  if (effectPatternSteps_.isEmpty()) {
    clearEffectPattern();
    return;
  }
  activateArmedEffectPattern();
  pushEffectsToAudioProcessors();
}

// Turns the recording into the active pattern. The steps stay in place and only the name moves
// from armed to active, so at most one of the two names is set.
void ZarnQtQuickOperatorState::activateArmedEffectPattern() {
  if (armedEffectPattern_.isEmpty() || effectPatternSteps_.isEmpty()) return;
  activeEffectPattern_ = armedEffectPattern_;
  armedEffectPattern_.clear();
  // The pattern lasts three seconds beyond its last step: steps 0, 400 and 1000 give a length of
  // 4000 ms.
  effectPatternLength_ = std::max<qint64>(effectPatternSteps_.last() + 3000, 500);
  // Playback is timed from activation, not from the first recorded tap.
  effectPatternStart_ = effectsNow();
  effectPatternTimer_->start();
  emit effectsChanged();
}

// Drops both the armed and the active pattern, then pushes once more so the main pipeline does not
// keep the last mix the pattern produced.
void ZarnQtQuickOperatorState::clearEffectPattern() {
  armedEffectPattern_.clear();
  activeEffectPattern_.clear();
  effectPatternSteps_.clear();
  effectPatternRecordingStart_ = lastEffectPatternTap_ = effectPatternStart_ = effectPatternLength_ = 0;
  effectPatternTimer_->stop();
  pushEffectsToAudioProcessors();
  emit effectsChanged();
}

// The 25 ms effects tick.
void ZarnQtQuickOperatorState::updateEffectPattern() {
  const qint64 now = effectsNow();
  // Three seconds without a tap end the recording, the same pause that activateArmedEffectPattern
  // adds after the last step. An armed pattern with no taps keeps waiting.
  const bool autoFinish =
      !armedEffectPattern_.isEmpty() && lastEffectPatternTap_ != 0 && now - lastEffectPatternTap_ >= 3000;
  // A beat moves the mixes only with a known tempo, a confidence of at least 0.25 and a last beat
  // time. The first onsets, with a confidence of 0.15, are therefore not enough.
  const bool push = !activeEffectPattern_.isEmpty() ||
                    (effectsBeatBpm_ > 0 && effectsBeatConfidence_ >= 0.25 && effectsLastBeat_ != 0);
  // Both flags are taken before the activation below. On the tick that finishes a recording the
  // effect still counts as armed, so the timer is not stopped and the next tick can push the new
  // pattern.
  const bool stop = armedEffectPattern_.isEmpty() && !push;
  if (autoFinish) activateArmedEffectPattern();
  if (push) {
    pushEffectsToAudioProcessors();
  } else if (stop) {
    effectPatternTimer_->stop();
  }
}

// ---- Beat follower ----

void ZarnQtQuickOperatorState::feedEffectsBeat(const QVariantList& levels) {
  // Without a main pipeline the peak is 0 and the follower relies on the band levels alone.
  updateEffectsBeatFromMeters(levels, mainAudioPipeline_ != nullptr ? mainAudioPipeline_->peakAmplitude() : 0.0,
                              QStringLiteral("Ruzazid"));
}

void ZarnQtQuickOperatorState::updateEffectsBeatFromMeters(const QVariantList& levels, double peak,
                                                           const QString& source) {
  const qint64 now = effectsNow();
  // Readings less than 45 ms after the last accepted one are dropped. The smoothing factors below
  // apply per accepted reading, so changing this interval also changes how fast the envelopes
  // react.
  if (effectsLastBeatUpdate_ != 0 && now - effectsLastBeatUpdate_ < 45) return;
  effectsLastBeatUpdate_ = now;

  double sum = 0;
  int count = 0;
  // Averages bands 3 to 11, counted from zero. A shorter list contributes what it has: five levels
  // give bands 3 and 4. An empty list gives a mean of 0, because the divisor is at least 1.
  for (int band = 3; band <= 11 && band < levels.size(); ++band, ++count) {
    sum += std::clamp(levels.at(band).toDouble(), 0.0, 1.0);
  }
  const double bandMean = sum / std::max(count, 1);
  // A peak that is not a finite number would otherwise spread into the envelopes and stay there.
  peak = std::isfinite(peak) ? std::clamp(peak, 0.0, 1.0) : 0.0;
  // The peak is weighted down so that the bands usually decide: a peak of 0.5 counts as 0.16, and
  // a band mean of 0.2 wins over it.
  const double signal = std::max(0.32 * peak, bandMean);
  // This smoothed level is for display and takes no part in finding onsets. From 0, a peak of 0.5
  // with a band mean of 0.1 gives 0.26, and the same reading again gives about 0.38.
  effectsBeatLevel_ = std::clamp(0.52 * std::max(peak, 4.0 * bandMean) + 0.48 * effectsBeatLevel_, 0.0, 1.0);

  // While tap tempo is on, the level keeps moving but onset detection is skipped, so the music
  // cannot overwrite the tapped tempo.
  if (effectsTapOverrideActive_) {
    effectsBeatSource_ = QStringLiteral("Tap");
    if (effectsBeatLevel_ > 0) emit effectsBeatChanged();
    return;
  }

  // Two averages of the same signal: the fast one takes 28 percent of each reading and the slow
  // one 3.5 percent. Both start at the first signal, so they are equal then and the first reading
  // cannot pass as an onset.
  effectsFastEnvelope_ = effectsFastEnvelope_ <= 0 ? signal : 0.28 * signal + 0.72 * effectsFastEnvelope_;
  effectsSlowEnvelope_ = effectsSlowEnvelope_ <= 0 ? signal : 0.965 * effectsSlowEnvelope_ + 0.035 * signal;
  // An onset needs an audible signal, a rise over the previous reading, a fast average well above
  // the slow one, and 260 ms since the last beat. After a steady 0.1, a reading of 0.3 gives
  // averages of 0.156 and 0.107; the ratio of about 1.46 exceeds 1.22, so it counts.
  const bool onset = signal > 0.035 && effectsSlowEnvelope_ > 0.01 && signal > 1.08 * effectsPreviousSignal_ &&
                     effectsFastEnvelope_ > 1.22 * effectsSlowEnvelope_ &&
                     (effectsLastBeat_ == 0 || now - effectsLastBeat_ >= 260);
  effectsPreviousSignal_ = signal;

  if (!onset) {
    // After three seconds without a beat, each accepted reading takes 0.04 off the confidence.
    // From 0.95 it takes 23 readings to fall to the limit where everything is reset.
    if (effectsLastBeat_ != 0 && now - effectsLastBeat_ > 3000 && effectsBeatConfidence_ > 0) {
      effectsBeatConfidence_ = std::max(0.0, effectsBeatConfidence_ - 0.04);
      if (effectsBeatConfidence_ <= 0.05) {
        resetEffectsBeatState();
        return;
      }
      emit effectsBeatChanged();
    } else if (effectsBeatLevel_ > 0) {
      effectsBeatSource_ = source;
      emit effectsBeatChanged();
    }
    return;
  }

  effectsLastBeat_ = now;
  effectsOnsetTimes_.append(now);
  while (effectsOnsetTimes_.size() > kMaxOnsets) effectsOnsetTimes_.removeFirst();
  ++effectsBeatPulse_;
  // Three onsets are the least that give two intervals. Until then the confidence is raised to
  // 0.15, which shows activity but stays below the 0.25 that updateEffectPattern requires.
  if (effectsOnsetTimes_.size() < 3) {
    effectsBeatSource_ = source;
    effectsBeatConfidence_ = std::max(effectsBeatConfidence_, 0.15);
    emit effectsBeatChanged();
    return;
  }
  QList<double> candidates;
  for (qsizetype i = 1; i < effectsOnsetTimes_.size(); ++i) {
    const double interval = static_cast<double>(effectsOnsetTimes_[i] - effectsOnsetTimes_[i - 1]);
    // Intervals outside 300 to 1200 ms are skipped, so a long gap or a double hit does not distort
    // the estimate.
    if (interval < 300 || interval > 1200) continue;
    // Tempos are folded by octaves into 70 to 180 BPM. An interval of 1000 ms gives 60 and becomes
    // 120; 320 ms gives 187.5 and becomes 93.75.
    double tempo = 60000.0 / interval;
    while (tempo > 180) tempo /= 2;
    while (tempo < 70) tempo *= 2;
    if (tempo >= 70 && tempo <= 180) candidates.append(tempo);
  }
  if (candidates.size() >= 2) {
    std::sort(candidates.begin(), candidates.end());
    // The median resists a single stray interval; with an even number of candidates this is the
    // upper of the two middle ones.
    const double median = candidates[candidates.size() / 2];
    double spread = 0;
    for (double c : candidates) spread += std::fabs(c - median);
    spread /= static_cast<double>(candidates.size());
    // The mean distance from the median measures agreement, and 18 BPM or more counts as none.
    // Candidates 118, 120 and 125 have a spread of about 2.3, a consistency of 0.87 and a
    // confidence of about 0.85. With no agreement the confidence is 0.2, too low to move the
    // mixes.
    const double consistency = std::clamp(1.0 - spread / 18.0, 0.0, 1.0);
    // A new median shifts the tempo by about a third: at 100 BPM, a median of 120 gives 107.
    effectsBeatBpm_ = effectsBeatBpm_ <= 0 ? median : 0.35 * median + 0.65 * effectsBeatBpm_;
    effectsBeatConfidence_ = std::clamp(0.75 * consistency + 0.2, 0.0, 1.0);
    effectsBeatSource_ = source;
    // The tick stops itself when idle, so a fresh estimate has to start it again.
    effectPatternTimer_->start();
  }
  emit effectsBeatChanged();
}

void ZarnQtQuickOperatorState::resetEffectsBeatState() {
  // Taken before the fields are cleared, so a reset of an already idle follower sends no signal.
  const bool anything = effectsBeatBpm_ > 0 || effectsBeatConfidence_ > 0 || effectsBeatLevel_ > 0 ||
                        !effectsBeatSource_.isEmpty() || !effectsOnsetTimes_.isEmpty();
  effectsBeatBpm_ = effectsBeatConfidence_ = effectsBeatLevel_ = 0;
  effectsBeatSource_.clear();
  effectsOnsetTimes_.clear();
  effectsFastEnvelope_ = effectsSlowEnvelope_ = effectsPreviousSignal_ = 0;
  // A zero update time lets the next meter reading through without the 45 ms wait.
  effectsLastBeat_ = effectsLastBeatUpdate_ = 0;
  if (anything) emit effectsBeatChanged();
}

// ---- Tap tempo ----

int ZarnQtQuickOperatorState::effectsTapCount() const { return static_cast<int>(effectsTapTimes_.size()); }

// Starts an empty tap series and takes the tempo away from the meters. The BPM stays 0 until two
// taps give an interval, so the beat does not move the mixes before then. The time is passed in so
// that a first tap and the start share one timestamp.
void ZarnQtQuickOperatorState::startEffectsTapOverrideAt(qint64 now) {
  effectsTapOverrideActive_ = true;
  effectsTapTimes_.clear();
  effectsTapBpm_ = effectsBeatBpm_ = 0;
  effectsBeatConfidence_ = 0.35;
  effectsBeatSource_ = QStringLiteral("Tap");
  effectsLastBeat_ = now;
  ++effectsBeatPulse_;
  effectPatternTimer_->start();
  emit effectsBeatChanged();
  emit effectsChanged();
}

void ZarnQtQuickOperatorState::startEffectsTapOverride() { startEffectsTapOverrideAt(effectsNow()); }

void ZarnQtQuickOperatorState::tapEffectsTempo() {
  const qint64 now = effectsNow();
  // This has to come before the tap is appended, because starting the override empties the tap
  // list.
  if (!effectsTapOverrideActive_) startEffectsTapOverrideAt(now);
  // A pause of more than 2.5 seconds begins a new series; otherwise the gap would be averaged into
  // the tempo.
  if (!effectsTapTimes_.isEmpty() && now - effectsTapTimes_.last() > 2500) effectsTapTimes_.clear();
  effectsTapTimes_.append(now);
  while (effectsTapTimes_.size() > kMaxTaps) effectsTapTimes_.removeFirst();

  double confidence = std::max(effectsBeatConfidence_, 0.35);
  double tempo = 0, interval = 0, chorusRate = 0;
  if (effectsTapTimes_.size() >= 2) {
    // The mean interval depends only on the first and last tap. Taps at 0, 490, 1010 and 1500 ms
    // give 1500 / 3 = 500 ms, which is 120 BPM.
    interval = static_cast<double>(effectsTapTimes_.last() - effectsTapTimes_.first()) /
               static_cast<double>(effectsTapTimes_.size() - 1);
    // Only 200 to 2000 ms, or 300 down to 30 BPM, sets a tempo. Outside that range the tap still
    // pulses, but the tempo, echo and chorus keep their values.
    if (interval >= 200 && interval <= 2000) {
      tempo = 60000.0 / interval;
      confidence = 1.0;
      chorusRate = std::clamp(tempo / 60.0, 0.05, 6.0);
    }
  }
  effectsBeatSource_ = QStringLiteral("Tap");
  effectsBeatConfidence_ = confidence;
  effectsBeatLevel_ = 1.0;
  effectsLastBeat_ = now;
  ++effectsBeatPulse_;
  if (tempo > 0) {
    effectsTapBpm_ = effectsBeatBpm_ = tempo;
    // The echo repeats once per beat and the chorus swings once per beat: 120 BPM gives a 500 ms
    // delay and 2 Hz.
    echoDelayMilliseconds_ = interval;
    chorusRateHz_ = chorusRate;
    effectPatternTimer_->start();
    pushEffectsToAudioProcessors();
  }
  emit effectsBeatChanged();
  emit effectsChanged();
}

// Hands the tempo back to the meters. The echo delay and chorus rate that the taps set are kept.
void ZarnQtQuickOperatorState::resetEffectsTapTempo() {
  effectsTapTimes_.clear();
  effectsTapBpm_ = 0;
  effectsTapOverrideActive_ = false;
  resetEffectsBeatState();
  emit effectsChanged();
}

}  // namespace zarn::qtquick
