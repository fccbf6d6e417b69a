// The background music's eight adjustable effect parameters: the key the
// interface names, the member of the effect record that holds it and the
// rule that admits a requested value. Built before main, never changed.
#pragma once

#include <QString>
#include <QVariantMap>

#include <span>

#include "audio/audio_effect_settings.h"

namespace zarn::qtquick {

struct MusicEffectRow {
  QString key;
  double AudioEffectSettings::* member;
  double fallback;
  double minimum;
  double maximum;

  // A value that is not finite becomes the fallback, then it is clamped.
  double admit(double requested) const;
  // Whether the admitted value differs from the current one (compared after adding 1).
  static bool changes(double current, double admitted);
};

std::span<const MusicEffectRow> musicEffectTable();

// The row whose key is exactly `key`, or null.
const MusicEffectRow* findMusicEffect(const QString& key);

// One entry per row, read from the row's member.
QVariantMap musicEffectValues(const AudioEffectSettings& settings);

}  // namespace zarn::qtquick
