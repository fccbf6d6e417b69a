/*
 * Checks effect settings against a table of limits and works out the mixes that should sound at a
 * given moment. The stored echo, reverb and chorus mixes are raised, then lowered as a beat fades;
 * an active pattern silences its own effect except near its steps. The functions keep no state
 * between calls, so the caller supplies the motion data and the time, in milliseconds.
 */
#include "audio/track_effects.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>

namespace zarn::audio {
namespace {

using Settings = zarn::dsp::AudioEffectSettings;

// Each rule holds fallback, minimum and maximum. The rows are static, so spans, pointers and
// references into them stay valid.
const std::array<MusicEffectControl, 8>& table() {
  static const std::array<MusicEffectControl, 8> rows = {{
      {"echoMix", &Settings::echoMix, {0.0, 0.0, zarn::dsp::kMaxEchoMix}},
      {"echoDelayMilliseconds", &Settings::echoDelayMilliseconds, {320.0, 40.0, 2000.0}},
      {"echoFeedback", &Settings::echoFeedback, {0.22, 0.0, 0.55}},
      {"reverbMix", &Settings::reverbMix, {0.0, 0.0, zarn::dsp::kMaxReverbMix}},
      {"reverbRoomSize", &Settings::reverbRoomSize, {0.5, 0.0, 0.75}},
      {"chorusMix", &Settings::chorusMix, {0.0, 0.0, zarn::dsp::kMaxChorusMix}},
      {"chorusRateHz", &Settings::chorusRateHz, {0.8, 0.05, 3.0}},
      {"chorusDepthMilliseconds", &Settings::chorusDepthMilliseconds, {8.0, 0.0, 12.0}},
  }};
  return rows;
}

double raise(double mix, double maximum) { return std::clamp(mix * 1.3, 0.0, maximum); }

struct Mixes {
  double echo, reverb, chorus;
};

void shapeByBeat(Mixes& mixes, const EffectMotion& motion, qint64 now) {
  if (!(motion.beatBpm > 0) || motion.beatConfidence < 0.25 || motion.lastBeat == 0) return;
  const double period = std::clamp(60000.0 / motion.beatBpm, 300.0, 1200.0);
  double since = static_cast<double>(now - motion.lastBeat);
  if (!(since > 0)) since = 0;
  // At 120 BPM the period is 500 ms; 250 ms after a beat the phase is 0.5 and the factor 1 - 0.8 *
  // 0.5 = 0.6. fmod carries the rhythm on when no newer beat has been reported.
  const double phase = std::clamp(std::fmod(since, period) / period, 0.0, 1.0);
  const double factor = 1.0 - 0.8 * phase;
  mixes.echo = std::clamp(mixes.echo * factor, 0.0, zarn::dsp::kMaxEchoMix);
  mixes.reverb = std::clamp(mixes.reverb * factor, 0.0, zarn::dsp::kMaxReverbMix);
  mixes.chorus = std::clamp(mixes.chorus * factor, 0.0, zarn::dsp::kMaxChorusMix);
}

}  // namespace

EffectAdmission admitEffectValue(const EffectParameterRule& rule, double current, double requested) {
  const double value = std::clamp(std::isfinite(requested) ? requested : rule.fallback, rule.minimum, rule.maximum);
  // qFuzzyCompare is unreliable when a value is 0, so both sides are shifted by 1. The flag is
  // true when the admitted value differs from the current one.
  return {value, !qFuzzyCompare(current + 1.0, value + 1.0)};
}

std::span<const MusicEffectControl> musicEffectControls() { return table(); }

const MusicEffectControl* findMusicEffectControl(const QString& name) {
  for (const MusicEffectControl& row : table()) {
    if (name == QLatin1String(row.name)) return &row;
  }
  return nullptr;
}

const EffectParameterRule& effectRuleFor(double Settings::*field) {
  for (const MusicEffectControl& row : table()) {
    if (row.field == field) return row.rule;
  }
  // A field outside the table gets a rule that admits nothing but 0.
  static const EffectParameterRule none{0.0, 0.0, 0.0};
  return none;
}

Settings effectiveTrackEffects(const Settings& track, const EffectMotion& motion, qint64 now) {
  Mixes mixes{track.echoMix, track.reverbMix, track.chorusMix};
  // A length of at least 1 keeps the modulo below from dividing by zero.
  const bool patterned = !motion.activePattern.isEmpty() && !motion.patternSteps.isEmpty() && motion.patternLength >= 1;
  double* patternMix = nullptr;
  double patternStored = 0, patternMaximum = 0;
  if (patterned) {
    if (motion.activePattern == QLatin1String("echo")) {
      patternMix = &mixes.echo, patternStored = track.echoMix, patternMaximum = zarn::dsp::kMaxEchoMix;
    } else if (motion.activePattern == QLatin1String("reverb")) {
      patternMix = &mixes.reverb, patternStored = track.reverbMix, patternMaximum = zarn::dsp::kMaxReverbMix;
    } else if (motion.activePattern == QLatin1String("chorus")) {
      patternMix = &mixes.chorus, patternStored = track.chorusMix, patternMaximum = zarn::dsp::kMaxChorusMix;
    }
    if (patternMix != nullptr) *patternMix = 0.0;
  }
  mixes.echo = raise(mixes.echo, zarn::dsp::kMaxEchoMix);
  mixes.reverb = raise(mixes.reverb, zarn::dsp::kMaxReverbMix);
  mixes.chorus = raise(mixes.chorus, zarn::dsp::kMaxChorusMix);
  shapeByBeat(mixes, motion, now);
  if (patterned && patternMix != nullptr) {
    // C++ keeps the sign of the remainder, so the length is added back: 100 ms before the start of
    // a 2000 ms pattern, -100 becomes 1900.
    const qint64 position = ((now - motion.patternStart) % motion.patternLength + motion.patternLength) %
                            motion.patternLength;
    for (qint64 step : motion.patternSteps) {
      // Distance is measured round the loop: position 1900 lies 1900 from step 0 directly but 100
      // across the wrap, within the 110 ms window.
      const qint64 plain = std::llabs(step - position);
      if (std::min(plain, motion.patternLength - plain) <= 110) {
        *patternMix = raise(patternStored, patternMaximum);
        shapeByBeat(mixes, motion, now);
        break;
      }
    }
  }
  // Settings other than the three mixes pass through unchanged.
  Settings result = track;
  result.echoMix = mixes.echo;
  result.reverbMix = mixes.reverb;
  result.chorusMix = mixes.chorus;
  return result;
}

}  // namespace zarn::audio
