// The presentation tick: once a second (and on every playback control
// change) the ad the audience window shows, the next ads for the operator,
// and what the ad tracking is told the schedule meant to show.
#include <QUrl>
#include <algorithm>

#include "statistics/zarn_ad_tracking.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

// Takes one clock reading and works out three results from it in a fixed order: the upcoming
// slots, the report to the ad tracking, and the ad now due on screen. The slot list is cached
// until a deadline, while the pick is computed on each call. The fields and signals of the visible
// ad change only when the pick differs from the last one.
void ZarnQtQuickOperatorState::updateScheduledAudienceAds() {
  if (shuttingDown_.load()) return;
  const int interval = scheduledAudienceAdIntervalSeconds();
  const int defaultSeconds = scheduledAudienceAdDurationSeconds_;
  const QDateTime now = audienceClock_ ? audienceClock_() : QDateTime::currentDateTime();
  const qint64 nowMs = now.toMSecsSinceEpoch();

  // The second test catches a clock that was set back. A rebuild at 100000 sets the deadline to at
  // most 160000, so a later reading of 90000 lies more than 60 s before it and rebuilds the list
  // instead of waiting.
  if (nowMs >= nextAudienceAdRecomputationMs_ || nowMs < nextAudienceAdRecomputationMs_ - 60000) {
    const QVariantList rows = upcomingScheduledAudienceAdRows(scheduledAds_, interval, defaultSeconds, now);
    nextAudienceAdRecomputationMs_ = nowMs + 60000;
    if (!rows.isEmpty()) {
      // The first slot may start before the minute is up. With a timestamp of 130000 the deadline
      // becomes 130001 rather than 160000, so the list is rebuilt just after that slot begins.
      nextAudienceAdRecomputationMs_ = std::min(
          nextAudienceAdRecomputationMs_, rows.first().toMap().value(QStringLiteral("timestamp")).toLongLong() + 1);
    }
    if (rows != upcomingAudienceAdSlots_) {
      upcomingAudienceAdSlots_ = rows;
      emit upcomingAudienceAdSlotsChanged();
    }
  }

  const bool performing = audiencePerformanceActive();
  const ScheduledAdPick pick = activeScheduledAudienceAdAt(scheduledAds_, performing, interval, defaultSeconds, now);
  if (pick.invalidSlotIndex >= 0) {
    // The rotation named a slot that is not in the list: no ad this second.
    writeSessionTraceEvent(QStringLiteral("audience.ad.invalidSlot"),
                           {{QStringLiteral("index"), pick.invalidSlotIndex},
                            {QStringLiteral("slots"), static_cast<qint64>(scheduledAds_.size())}});
  }

  if (adTracking_) {
    // This pick takes no performing flag, so the tracking also hears about ads that a performance
    // or a hidden window keeps off the screen.
    ScheduledAdPick rotation = rotationScheduledAudienceAdAt(scheduledAds_, interval, now);
    if (rotation.slot.durationSeconds == 0) rotation.slot.durationSeconds = defaultSeconds;
    // A performance takes precedence over a hidden window, and a null string means neither holds
    // the ad back.
    const QString reason = performing        ? QStringLiteral("performance")
                           : audienceVisible_ ? QString()
                                              : QStringLiteral("hidden");
    const QString session = sessionStartedAtIso() + QStringLiteral(" \u00B7 ") + sessionDisplayName();
    const QVariantMap context{{QStringLiteral("profileId"), selectedDJProfileId_},
                              {QStringLiteral("venueId"), selectedVenueId_},
                              {QStringLiteral("venue"), activeDJVenueName_}};
    adTracking_->observeSchedule(rotation, interval, now, reason, session, context);
  }

  // This return has to stay below the tracking call, which must run even when the pick is
  // unchanged.
  if (sameScheduledAdPick(pick, activeAudienceAd_)) return;
  activeAudienceAd_ = pick;
  const ScheduledAudienceAd& slot = pick.slot;
  // The fields are filled before the signals go out, so a handler that reads them sees the new
  // slot.
  activeScheduledAudienceAd_ = pick.found;
  activeScheduledAudienceAdTitle_ = slot.title;
  activeScheduledAudienceAdPlacement_ = slot.placement;
  activeScheduledAudienceAdMediaType_ = slot.mediaType;
  activeScheduledAudienceAdText_ = slot.text;
  activeScheduledAudienceAdMediaPath_ = slot.mediaPath;
  activeScheduledAudienceAdMediaUrl_ = slot.mediaPath.isEmpty() ? QUrl() : QUrl::fromLocalFile(slot.mediaPath);
  emit scheduledAudienceAdChanged();
  emit audienceMarqueeChanged();
}

}  // namespace zarn::qtquick
