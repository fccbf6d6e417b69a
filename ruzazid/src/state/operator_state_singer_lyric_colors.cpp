// The lyric colours that tell the singers of a shared song apart: up to
// five, slot i falling back on the default colour of slot i.
#include "state/zarn_qt_quick_operator_state.h"

#include "audience/audience_value_rules.h"

namespace zarn::qtquick {
namespace {
constexpr int kSingerColorLimit = 5;
}

void ZarnQtQuickOperatorState::setSingerLyricColors(const QStringList& colors) {
  if (colors.size() > kSingerColorLimit) return;
  const QStringList normalized = normalizedSingerLyricColors(colors);
  if (normalized == singerLyricColors_) return;
  singerLyricColors_ = normalized;
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setSingerLyricColor(int index, const QString& color) {
  if (index < 0 || index >= singerLyricColors_.size()) return;
  QStringList colors = singerLyricColors_;
  colors[index] = color;
  setSingerLyricColors(colors);
}

void ZarnQtQuickOperatorState::setSingerLyricColorCount(int count) {
  if (count < 0 || count > kSingerColorLimit) return;
  const QStringList defaults = defaultSingerLyricColors();
  QStringList colors = singerLyricColors_;
  while (colors.size() < count) colors.append(defaults.at(colors.size()));
  setSingerLyricColors(colors.mid(0, count));
}

void ZarnQtQuickOperatorState::resetSingerLyricColors() { setSingerLyricColors(defaultSingerLyricColors()); }

}  // namespace zarn::qtquick
