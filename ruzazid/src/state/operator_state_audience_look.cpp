// The look of the audience window's marquee strip, progress bar and
// background: every write normalised, announced and saved.
#include "appearance/hex_color.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {

namespace {

// One write: nothing when the normalised value is the live one; else store
// it, set the status when there is one, save and announce.
template <typename T>
bool storeAudienceValue(T& member, const T& value) {
  // The result steers the setters: true means the member was changed and the caller must still set
  // any status, save and announce, since only the member is touched here. False means the caller
  // returns at once, so writing the same value twice costs no second save or signal.
  if (member == value) return false;
  member = value;
  return true;
}

}  // namespace

void ZarnQtQuickOperatorState::setAudienceMarqueeEnabled(bool enabled) {
  // Comparing first keeps a repeated "on" from rewriting the status text or saving again.
  if (!storeAudienceValue(audienceMarqueeEnabled_, enabled)) return;
  status_ = enabled ? tr("Audience marquee enabled") : tr("Audience marquee disabled");
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceMarqueeSpeed(int speed) {
  // The clamp runs before the comparison. When the live speed already sits at a limit, a request
  // beyond that limit clamps back to it and counts as no change.
  if (!storeAudienceValue(audienceMarqueeSpeed_, zarn_clamp_marquee_speed(speed))) return;
  // The text shows the stored speed, so a clamped request reports what was really set.
  status_ = tr("Audience marquee speed %1 px/s").arg(audienceMarqueeSpeed_);
  // Speed goes through the scheduled save, as the progress bar thickness does; the other setters
  // here call saveSettings directly.
  scheduleSettingsSave(true);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceMarqueeDirection(const QString& direction) {
  // fromUtf8 makes its own copy within this statement, while the temporary byte array behind
  // constData() is still alive. Keeping the raw pointer for a later statement would outlive that
  // array.
  const QString value = QString::fromUtf8(zarn_normalize_marquee_direction(direction.toUtf8().constData()));
  if (!storeAudienceValue(audienceMarqueeDirection_, value)) return;
  status_ = tr("Audience marquee direction updated");
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceMarqueeSingerCount(int count) {
  if (!storeAudienceValue(audienceMarqueeSingerCount_, zarn_clamp_marquee_singer_count(count))) return;
  // %1 takes the stored count and %2 the plural ending: 1 gives "1 upcoming singer", 3 gives "3
  // upcoming singers".
  status_ = tr("Audience marquee will show %1 upcoming singer%2")
                .arg(audienceMarqueeSingerCount_)
                .arg(audienceMarqueeSingerCount_ == 1 ? QString() : QStringLiteral("s"));
  saveSettings(false);
  notifyAudiencePresentationChanged();
  // The ticker lists that many singers now.
  emit audienceMarqueeChanged();
}

void ZarnQtQuickOperatorState::setAudienceMarqueeAtTop(bool atTop) {
  if (!storeAudienceValue(audienceMarqueeAtTop_, atTop)) return;
  status_ = atTop ? tr("Audience marquee moved to top") : tr("Audience marquee moved to bottom");
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceMarqueeBackgroundColor(const QString& color) {
  // The live colour goes in as the second argument, and only the normalised result is compared. If
  // that result is the live colour, nothing is saved. The four colour setters set no status text,
  // so the announcement repeats the status already there.
  if (!storeAudienceValue(audienceMarqueeBackgroundColor_, normalizedHexColor(color, audienceMarqueeBackgroundColor_)))
    return;
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceMarqueeTextColor(const QString& color) {
  if (!storeAudienceValue(audienceMarqueeTextColor_, normalizedHexColor(color, audienceMarqueeTextColor_))) return;
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceBackgroundColor(const QString& color) {
  if (!storeAudienceValue(audienceBackgroundColor_, normalizedHexColor(color, audienceBackgroundColor_))) return;
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceProgressBarColor(const QString& color) {
  if (!storeAudienceValue(audienceProgressBarColor_, normalizedHexColor(color, audienceProgressBarColor_))) return;
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceProgressBarThickness(int thickness) {
  if (!storeAudienceValue(audienceProgressBarThickness_, zarn_clamp_progress_bar_thickness(thickness))) return;
  // Only the clamped thickness is stored, and its save is scheduled rather than run at once.
  scheduleSettingsSave(true);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceProgressBarPosition(const QString& position) {
  // As with the marquee direction, the normalised text is copied before the temporary bytes go
  // away, and the comparison sees only the normalised form.
  const QString value = QString::fromUtf8(zarn_normalize_progress_bar_position(position.toUtf8().constData()));
  if (!storeAudienceValue(audienceProgressBarPosition_, value)) return;
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

}  // namespace zarn::qtquick
