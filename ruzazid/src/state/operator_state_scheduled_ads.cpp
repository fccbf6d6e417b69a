// The scheduled audience ad slots of the operator state: the list, the
// interval between ads and the default display length, as the ad cards
// editor reads and changes them.
#include "state/zarn_qt_quick_operator_state.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zarn::qtquick {

// Converts incoming rows to slots, stores them only when they differ from the current ones, then
// saves, signals and refreshes the running ads. The list and JSON setters both end here, while the
// interval and length setters repeat the same order on their own fields. The interval getters work
// their answer out afresh from the current slots and default length, so it can move without the
// stored interval changing.
bool ZarnQtQuickOperatorState::setScheduledAudienceAdList(const QVariantList& ads, bool save, bool announce) {
  ScheduledAudienceAdList adSlots = scheduledAudienceAdsFromVariantList(ads);
  if (scheduledAudienceAdListsEqual(adSlots, scheduledAds_)) return false;
  scheduledAds_ = std::move(adSlots);
  if (announce) status_ = tr("Scheduled audience ads updated");
  if (save) saveSettings(false);
  emit scheduledAudienceAdsChanged();
  updateScheduledAudienceAds();
  emit changed();
  return true;
}

QVariantList ZarnQtQuickOperatorState::scheduledAudienceAds() const { return scheduledAudienceAdRows(scheduledAds_); }

QString ZarnQtQuickOperatorState::scheduledAudienceAdsJson() const {
  return QString::fromUtf8(scheduledAudienceAdsToJson(scheduledAds_, QJsonDocument::Indented));
}

int ZarnQtQuickOperatorState::scheduledAudienceAdIntervalSeconds() const {
  return effectiveAdIntervalSeconds(scheduledAds_, scheduledAdIntervalSeconds_, scheduledAudienceAdDurationSeconds_);
}

int ZarnQtQuickOperatorState::scheduledAudienceAdMinimumIntervalSeconds() const {
  // Puts a request of 10 seconds through the rule in place of the stored interval, which gives the
  // shortest answer for such a request with the current slots.
  return effectiveAdIntervalSeconds(scheduledAds_, 10, scheduledAudienceAdDurationSeconds_);
}

void ZarnQtQuickOperatorState::setScheduledAudienceAds(const QVariantList& ads) {
  setScheduledAudienceAdList(ads, true, true);
}

void ZarnQtQuickOperatorState::setScheduledAudienceAdsJson(const QString& json) {
  const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
  // A failed parse and a JSON object both stop here with the slots untouched; an empty array
  // passes and is handed on as an empty list.
  if (!document.isArray()) {
    status_ = tr("Scheduled ad JSON could not be parsed");
    emit changed();
    return;
  }
  setScheduledAudienceAdList(document.array().toVariantList(), true, true);
}

void ZarnQtQuickOperatorState::setScheduledAudienceAdIntervalSeconds(int seconds) {
  // Fitted before the comparison, so a request that comes out at the stored interval causes no
  // save and no signal.
  const int interval = effectiveAdIntervalSeconds(scheduledAds_, seconds, scheduledAudienceAdDurationSeconds_);
  if (interval == scheduledAdIntervalSeconds_) return;
  scheduledAdIntervalSeconds_ = interval;
  status_ = tr("Scheduled audience ad interval updated");
  saveSettings(false);
  emit scheduledAudienceAdsChanged();
  updateScheduledAudienceAds();
  emit changed();
}

void ZarnQtQuickOperatorState::setScheduledAudienceAdDurationSeconds(int seconds) {
  const int duration = clampScheduledAdDurationSeconds(seconds);
  if (duration == scheduledAudienceAdDurationSeconds_) return;
  scheduledAudienceAdDurationSeconds_ = duration;
  status_ = tr("Scheduled audience ad length updated");
  saveSettings(false);
  emit scheduledAudienceAdsChanged();
  updateScheduledAudienceAds();
  emit changed();
}

}  // namespace zarn::qtquick
