// The operator's effect controls: the admission rule of each adjustable
// parameter, the music effect table, and the effective mixes the karaoke
// route receives (raised, shaped by the beat and gated by an effect
// pattern).
#pragma once

#include <QList>
#include <QString>

#include <span>

#include "audio_effect_settings.h"

namespace zarn::audio {

struct EffectParameterRule {
  double fallback;
  double minimum;
  double maximum;
};

struct EffectAdmission {
  double value;
  bool changed;
};

// The requested value when finite, else the fallback, within the limits;
// changed unless current + 1 and the result + 1 are fuzzy-equal (10^-12).
EffectAdmission admitEffectValue(const EffectParameterRule& rule, double current, double requested);

// One adjustable parameter: its interface name, its field and its rule.
struct MusicEffectControl {
  const char* name;
  double zarn::dsp::AudioEffectSettings::*field;
  EffectParameterRule rule;
};

// The eight adjustable parameters in record order, built once.
std::span<const MusicEffectControl> musicEffectControls();
// The row named exactly `name` (case-sensitive), or null.
const MusicEffectControl* findMusicEffectControl(const QString& name);
// The rule of a track parameter by its field.
const EffectParameterRule& effectRuleFor(double zarn::dsp::AudioEffectSettings::*field);

// What shapes the karaoke route's mixes at a moment; times in ms on one
// monotonic clock, 0 meaning none.
struct EffectMotion {
  QString activePattern;  // "echo", "reverb", "chorus" or empty
  QList<qint64> patternSteps;
  qint64 patternStart = 0;
  qint64 patternLength = 0;
  double beatBpm = 0;
  double beatConfidence = 0;
  qint64 lastBeat = 0;
};

// The track record with its three mixes replaced by the effective ones.
zarn::dsp::AudioEffectSettings effectiveTrackEffects(const zarn::dsp::AudioEffectSettings& track,
                                                     const EffectMotion& motion, qint64 now);

}  // namespace zarn::audio
