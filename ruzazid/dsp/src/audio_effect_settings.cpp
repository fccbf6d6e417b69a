/*
 * Brings a set of effect parameters into the ranges the effects can work with and compares two
 * sets. The clamp reads its input, takes fallbacks from a default-constructed record and returns a
 * new one, so the caller's values stay as given.
 */
#include "audio_effect_settings.h"

#include <algorithm>
#include <cmath>

namespace zarn::dsp {
namespace {

// The finite test comes first because std::clamp would hand a NaN straight back. An infinity also
// takes the fallback, not the nearer bound: for echo feedback, 0.9 becomes 0.55, but infinity
// becomes 0.22.
double within(double value, double fallback, double minimum, double maximum) {
  if (!std::isfinite(value)) return fallback;
  return std::clamp(value, minimum, maximum);
}

}  // namespace

// Exact comparison without tolerance; a field left out here would let its changes pass as equal.
bool operator==(const AudioEffectSettings& a, const AudioEffectSettings& b) {
  return a.echoMix == b.echoMix && a.echoDelayMilliseconds == b.echoDelayMilliseconds &&
         a.echoFeedback == b.echoFeedback && a.echoDamping == b.echoDamping && a.reverbMix == b.reverbMix &&
         a.reverbRoomSize == b.reverbRoomSize && a.reverbDamping == b.reverbDamping && a.chorusMix == b.chorusMix &&
         a.chorusRateHz == b.chorusRateHz && a.chorusDepthMilliseconds == b.chorusDepthMilliseconds &&
         a.chorusDelayMilliseconds == b.chorusDelayMilliseconds;
}

AudioEffectSettings clampedEffectSettings(const AudioEffectSettings& s) {
  const AudioEffectSettings d;
  AudioEffectSettings r;
  r.echoMix = within(s.echoMix, d.echoMix, 0.0, kMaxEchoMix);
  r.echoDelayMilliseconds = within(s.echoDelayMilliseconds, d.echoDelayMilliseconds, 40.0, 2000.0);
  r.echoFeedback = within(s.echoFeedback, d.echoFeedback, 0.0, 0.55);
  r.echoDamping = within(s.echoDamping, d.echoDamping, 0.0, 0.95);
  r.reverbMix = within(s.reverbMix, d.reverbMix, 0.0, kMaxReverbMix);
  r.reverbRoomSize = within(s.reverbRoomSize, d.reverbRoomSize, 0.0, 0.75);
  r.reverbDamping = within(s.reverbDamping, d.reverbDamping, 0.0, 0.95);
  r.chorusMix = within(s.chorusMix, d.chorusMix, 0.0, kMaxChorusMix);
  r.chorusRateHz = within(s.chorusRateHz, d.chorusRateHz, 0.05, 3.0);
  r.chorusDepthMilliseconds = within(s.chorusDepthMilliseconds, d.chorusDepthMilliseconds, 0.0, 12.0);
  r.chorusDelayMilliseconds = within(s.chorusDelayMilliseconds, d.chorusDelayMilliseconds, 3.0, 45.0);
  return r;
}

}  // namespace zarn::dsp
