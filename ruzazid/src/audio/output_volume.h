// The loudness of the karaoke route: the operator's volumes through a
// loudness curve, with the transport's intro and outro fades.
#pragma once

#include <QString>

namespace zarn::audio {

// v (1.25 - 0.25 v) for v within 0..1 (a non-finite v counts as 0):
// 0 -> 0, 0.5 -> 0.5625, 0.8 -> 0.84, 1 -> 1.
double loudnessCurve(double volume);

struct MusicVolumeInputs {
  double appVolume = 0.8;
  double musicVolume = 0.85;
  bool playing = false;
  bool deckFadingOut = false;
  bool crossfadeEnabled = false;
  double introFadeSeconds = 0;
  double outroFadeSeconds = 0;
  double positionMilliseconds = 0;
  double durationMilliseconds = 0;
  // Time since the song started playing on a monotonic clock; negative
  // when unknown.
  double sinceStartMilliseconds = -1;
};

double effectiveMusicVolume(const MusicVolumeInputs& inputs);

}  // namespace zarn::audio
