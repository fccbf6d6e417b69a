/*
 * Multiplies the curved app volume by the music volume and, while playing, by the lowest of the
 * fades in force, so overlapping fades don't compound.
 */
#include "audio/output_volume.h"

#include <algorithm>
#include <cmath>

namespace zarn::audio {

double loudnessCurve(double volume) {
  const double v = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
  return v * (1.25 - 0.25 * v);
}

double effectiveMusicVolume(const MusicVolumeInputs& in) {
  const double music = std::isfinite(in.musicVolume) ? std::clamp(in.musicVolume, 0.0, 1.0) : 0.0;
  const double base = loudnessCurve(in.appVolume) * music;
  if (!in.playing) return base;
  if (!in.crossfadeEnabled && !in.deckFadingOut) return base;
  double factor = 1.0;
  const double fadeIn = in.crossfadeEnabled ? in.introFadeSeconds * 1000.0 : 1000.0;
  if (fadeIn > 0) {
    if (in.positionMilliseconds < fadeIn) factor = std::min(1.0, in.positionMilliseconds / fadeIn);
    // A start in mid-song fades in too: 500 ms after starting with a 2000 ms fade, the factor is
    // at most 0.25.
    if (in.sinceStartMilliseconds >= 0) factor = std::min(factor, in.sinceStartMilliseconds / fadeIn);
  }
  if (in.crossfadeEnabled && in.outroFadeSeconds > 0 && in.durationMilliseconds > 0) {
    // With 3000 ms left of a 5000 ms outro the factor is at most 0.6; past the end it goes
    // negative and is clamped to 0.
    const double remaining = in.durationMilliseconds - in.positionMilliseconds;
    const double outro = in.outroFadeSeconds * 1000.0;
    if (outro > remaining) factor = std::min(factor, remaining / outro);
  }
  return std::clamp(base * std::clamp(factor, 0.0, 1.0), 0.0, 1.0);
}

}  // namespace zarn::audio
