// The five audience message fields: one value at a time or a whole draft.
// A change is saved (at once or after the settings save delay) and
// announced through audiencePresentationChanged; a move still under way is
// announced without being saved. An index outside the lists does nothing.
#include "state/zarn_qt_quick_operator_state.h"

#include <cmath>

#include "audience/audience_message_fields.h"
#include "audience/audience_value_rules.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::setAudienceTextField(int index, const QString& text) {
  // The helper edits the list in place and reports whether it did. A false result ends the call
  // before the status, the save and the signal, and the colour, size and reset setters below rely
  // on the same answer.
  if (!setAudienceTextAt(audienceTextFields_, index, text)) return;
  status_ = tr("Audience message updated");
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceTextFieldColor(int index, const QString& color) {
  if (!setAudienceColorAt(audienceTextColors_, index, color)) return;
  status_ = tr("Audience message colour updated");
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceTextFieldBackgroundColor(int index, const QString& color) {
  if (!setAudienceColorAt(audienceTextBackgroundColors_, index, color)) return;
  status_ = tr("Audience message background updated");
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceTextFieldBorderColor(int index, const QString& color) {
  if (!setAudienceColorAt(audienceTextBorderColors_, index, color)) return;
  status_ = tr("Audience message border updated");
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceTextFieldFontSize(int index, double size) {
  if (!setAudienceFontSizeAt(audienceTextFieldFontSizes_, index, size)) return;
  status_ = tr("Audience message size updated");
  // The size uses the scheduled save, while the text and colour setters save directly.
  scheduleSettingsSave(true);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceTextFieldPosition(int index, double x, double y, bool persist) {
  // The move is applied first, whatever persist says, so the live lists already hold the new point
  // when the signal goes out.
  const bool moved = setAudiencePositionAt(audienceTextFieldXPositions_, audienceTextFieldYPositions_, index, x, y);
  // A false "moved" cannot tell an unchanged point from a bad index, so the index is checked
  // separately. Both lists are tested because a position needs an entry in each.
  const bool field = index >= 0 && index < audienceTextFieldXPositions_.size() &&
                     index < audienceTextFieldYPositions_.size();
  if (!field) return;
  // A drag notifies on every step and persists only when it ends.
  if (persist) {
    // This does not depend on "moved". If the steps of a drag have already stored (40, 120) with
    // persist off, the closing call with the same point and persist on moves nothing, yet the save
    // must still be scheduled or the drag would not be kept.
    status_ = tr("Audience message position updated");
    scheduleSettingsSave(true);
  }
  // An unchanged point sends no signal, even when its save was scheduled just above.
  if (moved) notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::resetAudienceTextFieldPosition(int index) {
  if (!resetAudiencePositionAt(audienceTextFieldXPositions_, audienceTextFieldYPositions_, index)) return;
  status_ = tr("Audience message position reset");
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceTextFieldEnabled(int index, bool enabled) {
  // The list is indexed directly below, so the range has to be checked here; no helper does it for
  // this field.
  if (index < 0 || index >= audienceTextFieldsEnabled_.size()) return;
  if (audienceTextFieldsEnabled_.at(index).toBool() == enabled) return;
  audienceTextFieldsEnabled_[index] = enabled;
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceTextFieldTransparency(int index, double value) {
  if (index < 0 || index >= audienceTextTransparencies_.size()) return;
  // Normalising to a whole percent comes before the comparison, so two inputs that normalise to
  // the same percent count as one value and the second is dropped.
  const int percent = normalizedPercent(value);
  if (audienceTextTransparencies_.at(index).toInt() == percent) return;
  audienceTextTransparencies_[index] = percent;
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceTextShadowStrength(double value) {
  const double strength = zarn_clamp_text_shadow_strength(value);
  // Doubles are compared with a tolerance: a difference of 0.00005 from the live strength is
  // dropped, one of 0.001 is stored. The clamped value is what gets compared, so pushing past a
  // limit already reached does nothing.
  if (std::abs(strength - audienceTextShadowStrength_) < 0.0001) return;
  audienceTextShadowStrength_ = strength;
  scheduleSettingsSave(true);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::saveAudienceMessage(int index, const QVariantMap& changes) {
  // This checks the index against the message texts only; the other lists may have other lengths,
  // so each later step relies on its helper or on its own check.
  if (index < 0 || index >= audienceTextFields_.size()) return;
  // A key that is absent leaves its live value alone, which is why each one is tested with
  // contains() instead of reading a default. An empty text under a present key is still passed on.
  if (changes.contains(QStringLiteral("text")))
    setAudienceTextAt(audienceTextFields_, index, changes.value(QStringLiteral("text")).toString());
  if (changes.contains(QStringLiteral("fontSize")))
    setAudienceFontSizeAt(audienceTextFieldFontSizes_, index, changes.value(QStringLiteral("fontSize")).toDouble());
  // Position is one step for both axes because the helper takes a pair. With only x = 40 in the
  // draft and a live y of 120, the message goes to (40, 120).
  if (changes.contains(QStringLiteral("x")) || changes.contains(QStringLiteral("y"))) {
    // value(index) yields an empty variant when the list is too short, which reads as 0.0 rather
    // than failing.
    const double x = changes.contains(QStringLiteral("x")) ? changes.value(QStringLiteral("x")).toDouble()
                                                             : audienceTextFieldXPositions_.value(index).toDouble();
    const double y = changes.contains(QStringLiteral("y")) ? changes.value(QStringLiteral("y")).toDouble()
                                                             : audienceTextFieldYPositions_.value(index).toDouble();
    setAudiencePositionAt(audienceTextFieldXPositions_, audienceTextFieldYPositions_, index, x, y);
  }
  if (changes.contains(QStringLiteral("textColor")))
    setAudienceColorAt(audienceTextColors_, index, changes.value(QStringLiteral("textColor")).toString());
  if (changes.contains(QStringLiteral("backgroundColor")))
    setAudienceColorAt(audienceTextBackgroundColors_, index, changes.value(QStringLiteral("backgroundColor")).toString());
  if (changes.contains(QStringLiteral("outlineColor")))
    setAudienceColorAt(audienceTextBorderColors_, index, changes.value(QStringLiteral("outlineColor")).toString());
  // The transparency is written straight into the list, so its own length is checked here; a
  // negative index was already turned away at the top.
  if (changes.contains(QStringLiteral("transparency")) && index < audienceTextTransparencies_.size())
    audienceTextTransparencies_[index] = normalizedPercent(changes.value(QStringLiteral("transparency")).toDouble());
  // The helpers' results are not looked at, so a draft is saved and announced once as a whole,
  // even when it equals the live values. This keeps a draft of several keys from causing one save
  // and one signal per key.
  status_ = tr("Audience message updated");
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

QPoint ZarnQtQuickOperatorState::defaultAudienceMessagePosition(int index) const {
  return defaultAudienceMessagePositionOf(index);
}

}  // namespace zarn::qtquick
