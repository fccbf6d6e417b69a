// Which scheduled ad the audience sees at a moment, and the next ones: the
// slots cut into compact entries for the core's rotation rule.
#pragma once

#include <QDateTime>
#include <QVariantList>
#include <functional>

#include "audience/scheduled_audience_ad.h"
#include "zarn/ad_collection.h"

namespace zarn::qtquick {

struct ScheduledAdPick {
  bool found = false;
  ScheduledAudienceAd slot;
  // A slot position the chooser gave that is not in the list (-1: none);
  // such a pick counts as no ad.
  qint64 invalidSlotIndex = -1;
};

// Answers a slot position or -1, as the core's zarn_lib_ad_slot_for_time.
using AdSlotChooser = std::function<qint64(const QList<AdSlotWindow>& entries, qint64 epochMs, quint32 timeOfDayMs,
                                           quint32 weekday, int intervalSeconds, int defaultSeconds,
                                           bool windowCheck, bool suppressed)>;

AdSlotWindow adScheduleEntry(const ScheduledAudienceAd& slot);
qint64 adSlotForTime(const QList<AdSlotWindow>& entries, qint64 epochMs, quint32 timeOfDayMs, quint32 weekday,
                     int intervalSeconds, int defaultSeconds, bool windowCheck, bool suppressed);

ScheduledAdPick pickScheduledAudienceAd(const ScheduledAudienceAdList& adSlots, int intervalSeconds, int defaultSeconds,
                                        const QDateTime& time, bool windowCheck, bool suppressed,
                                        const AdSlotChooser& chooser = {});
ScheduledAdPick activeScheduledAudienceAdAt(const ScheduledAudienceAdList& adSlots, bool suppressed,
                                            int intervalSeconds, int defaultSeconds, const QDateTime& time);
ScheduledAdPick rotationScheduledAudienceAdAt(const ScheduledAudienceAdList& adSlots, int intervalSeconds,
                                              const QDateTime& time);
// At most six rows {"title", "time", "timestamp", "when"} of the next 24 hours.
QVariantList upcomingScheduledAudienceAdRows(const ScheduledAudienceAdList& adSlots, int intervalSeconds,
                                             int defaultSeconds, const QDateTime& now);
bool sameScheduledAdPick(const ScheduledAdPick& a, const ScheduledAdPick& b);

}  // namespace zarn::qtquick
