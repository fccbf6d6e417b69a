/*
 * Holds one row per music effect setting, with its key, the struct member it refers to, default
 * and limits, so that admitting, comparing and listing values all work from the same table.
 */
#include "music/music_effect_table.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zarn::qtquick {

namespace {

using S = AudioEffectSettings;

// In record order.
const std::vector<MusicEffectRow> kMusicEffects = {
    {QStringLiteral("echoMix"), &S::echoMix, 0.0, 0.0, 0.28},
    {QStringLiteral("echoDelayMilliseconds"), &S::echoDelayMilliseconds, 320.0, 40.0, 2000.0},
    {QStringLiteral("echoFeedback"), &S::echoFeedback, 0.22, 0.0, 0.55},
    {QStringLiteral("reverbMix"), &S::reverbMix, 0.0, 0.0, 0.22},
    {QStringLiteral("reverbRoomSize"), &S::reverbRoomSize, 0.5, 0.0, 0.75},
    {QStringLiteral("chorusMix"), &S::chorusMix, 0.0, 0.0, 0.2},
    {QStringLiteral("chorusRateHz"), &S::chorusRateHz, 0.8, 0.05, 3.0},
    {QStringLiteral("chorusDepthMilliseconds"), &S::chorusDepthMilliseconds, 8.0, 0.0, 12.0},
};

}  // namespace

// NaN and infinity give the default, not a limit: an infinite echo delay becomes 320, while 5000
// is cut to 2000.
double MusicEffectRow::admit(double requested) const {
  const double value = std::isfinite(requested) ? requested : fallback;
  return std::clamp(value, minimum, maximum);
}

// Adding 1 keeps the relative comparison usable near zero: 0 and 1e-13 count as equal, though
// relative to each other they differ completely.
bool MusicEffectRow::changes(double current, double admitted) {
  const double a = current + 1.0;
  const double b = admitted + 1.0;
  return std::abs(a - b) > 1e-12 * std::max(std::abs(a), std::abs(b));
}

std::span<const MusicEffectRow> musicEffectTable() { return kMusicEffects; }

// The pointer refers to the constant table and needs no release; an unknown key gives null. Case
// matters.
const MusicEffectRow* findMusicEffect(const QString& key) {
  for (const MusicEffectRow& row : kMusicEffects) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// The map sorts by key, so the table's order is lost here.
QVariantMap musicEffectValues(const AudioEffectSettings& settings) {
  QVariantMap values;
  for (const MusicEffectRow& row : kMusicEffects) values.insert(row.key, settings.*row.member);
  return values;
}

}  // namespace zarn::qtquick
