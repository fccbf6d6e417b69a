// The echo, reverb and chorus parameters a processed audio route receives,
// with the defaults every launch starts from (effects are never saved).
#pragma once

namespace zarn::qtquick {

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

}  // namespace zarn::qtquick
