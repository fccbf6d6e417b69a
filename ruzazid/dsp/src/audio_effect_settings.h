// The echo, reverb and chorus parameters a processed audio route receives,
// in the order the route hands them on. Stored as given; clamped only when
// the processing chain applies them.
#pragma once

namespace zarn::dsp {

struct AudioEffectSettings {
  double echoMix = 0.0;
  double echoDelayMilliseconds = 320.0;
  double echoFeedback = 0.22;
  double echoDamping = 0.35;
  double reverbMix = 0.0;
  double reverbRoomSize = 0.5;
  double reverbDamping = 0.5;
  double chorusMix = 0.0;
  double chorusRateHz = 0.8;
  double chorusDepthMilliseconds = 8.0;
  double chorusDelayMilliseconds = 18.0;
};

// Numeric equality field by field: a NaN equals nothing, so a record that
// holds one always counts as changed.
bool operator==(const AudioEffectSettings& a, const AudioEffectSettings& b);

// Each field within its range; a NaN or infinite field takes its default.
AudioEffectSettings clampedEffectSettings(const AudioEffectSettings& settings);

// The highest mix each effect can reach.
inline constexpr double kMaxEchoMix = 0.28;
inline constexpr double kMaxReverbMix = 0.22;
inline constexpr double kMaxChorusMix = 0.2;

}  // namespace zarn::dsp
