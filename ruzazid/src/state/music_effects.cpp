// The background music's effect parameters, admitted through the effect
// table and handed to the deck routes.
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::setMusicEffect(const QString& control, double value) {
  const MusicEffectRow* row = findMusicEffect(control);
  if (row == nullptr) return;
  double& current = musicEffectSettings_.*(row->member);
  const double admitted = row->admit(value);
  if (!MusicEffectRow::changes(current, admitted)) return;
  current = admitted;
  musicEffects_ = musicEffectValues(musicEffectSettings_);
  pushEffectsToAudioProcessors();
  emit musicEffectsChanged();
}

void ZarnQtQuickOperatorState::resetMusicEffects() {
  const QVariantMap defaults = musicEffectValues(AudioEffectSettings{});
  musicEffectSettings_ = AudioEffectSettings{};
  if (musicEffects_ == defaults) return;
  musicEffects_ = defaults;
  pushEffectsToAudioProcessors();
  emit musicEffectsChanged();
}

}  // namespace zarn::qtquick
