/*
 * Picks the ad slot for a moment by reducing each slot to a small numeric entry and letting the
 * core's rule answer with a position. Entries are built one for each slot and in slot order, so
 * that position indexes the slot list too; leaving a slot out while building them would return the
 * wrong ad. Single picks and the preview share this path, the preview repeating it over a day of
 * interval starts. Nothing is kept between calls.
 */
#include "audience/scheduled_ad_rotation.h"

#include <QLocale>
#include <QTimeZone>
#include <algorithm>

#include "audience/audience_value_rules.h"

namespace zarn::qtquick {

AdSlotWindow adScheduleEntry(const ScheduledAudienceAd& slot) {
  AdSlotWindow entry{};
  entry.startMs = timeOfDayMilliseconds(slot.startTime);
  // -1 reads as a huge end, which the core never takes for a valid window.
  entry.endMs = static_cast<uint32_t>(timeOfDayMilliseconds(slot.endTime));
  entry.durationSeconds = slot.durationSeconds;
  // Bit n stands for day n, so days 1 and 3 give 2 + 8 = 10 and bit 0 stays clear. Other numbers
  // are dropped before the shift, which is undefined for a negative or too large count.
  for (const int day : slot.daysOfWeek)
    if (day >= 1 && day <= 7) entry.dayMask |= 1u << day;
  if (slot.enabled) entry.flags |= ZARN_AD_WINDOW_ENABLED;
  if (!slot.text.isEmpty()) entry.flags |= ZARN_AD_WINDOW_HAS_TEXT;
  if (!slot.mediaPath.isEmpty()) entry.flags |= ZARN_AD_WINDOW_HAS_MEDIA;
  if (slot.mediaType == QLatin1String("image") || slot.mediaType == QLatin1String("video"))
    entry.flags |= ZARN_AD_WINDOW_VISUAL_KIND;
  // Taken from the list, not from the mask: a list holding only day 9 gives mask 0 with this flag
  // set, which keeps it apart from a slot with no day list.
  if (!slot.daysOfWeek.isEmpty()) entry.flags |= ZARN_AD_WINDOW_HAS_DAY_LIST;
  return entry;
}

qint64 adSlotForTime(const QList<AdSlotWindow>& entries, qint64 epochMs, quint32 timeOfDayMs, quint32 weekday,
                     int intervalSeconds, int defaultSeconds, bool windowCheck, bool suppressed) {
  return zarn_lib_ad_slot_for_time(entries.constData(), static_cast<uint64_t>(entries.size()), epochMs, timeOfDayMs,
                                   weekday, intervalSeconds, defaultSeconds, windowCheck, suppressed);
}

namespace {

QList<AdSlotWindow> adScheduleEntries(const ScheduledAudienceAdList& adSlots) {
  QList<AdSlotWindow> entries;
  entries.reserve(adSlots.size());
  for (const ScheduledAudienceAd& slot : adSlots) entries.append(adScheduleEntry(slot));
  return entries;
}

ScheduledAdPick pickFromEntries(const ScheduledAudienceAdList& adSlots, const QList<AdSlotWindow>& entries,
                                qint64 epochMs, quint32 timeOfDay, quint32 weekday, int intervalSeconds,
                                int defaultSeconds, bool windowCheck, bool suppressed, const AdSlotChooser& chooser) {
  const qint64 position =
      chooser ? chooser(entries, epochMs, timeOfDay, weekday, intervalSeconds, defaultSeconds, windowCheck, suppressed)
              : adSlotForTime(entries, epochMs, timeOfDay, weekday, intervalSeconds, defaultSeconds, windowCheck,
                              suppressed);
  ScheduledAdPick pick;
  if (position < 0) return pick;
  // The answer may come from a caller's function, so it is checked before it indexes the list:
  // with 3 slots, an answer of 3 is reported and found stays false.
  if (position >= adSlots.size()) {
    pick.invalidSlotIndex = position;
    return pick;
  }
  pick.found = true;
  pick.slot = adSlots.at(position);
  return pick;
}

constexpr qint64 kDayMs = 86400000;

}  // namespace

ScheduledAdPick pickScheduledAudienceAd(const ScheduledAudienceAdList& adSlots, int intervalSeconds, int defaultSeconds,
                                        const QDateTime& time, bool windowCheck, bool suppressed,
                                        const AdSlotChooser& chooser) {
  // Qt counts Monday as 1 to Sunday as 7 and gives 0 for an invalid date, a bit that
  // adScheduleEntry leaves clear.
  const quint32 weekday = static_cast<quint32>(std::max(0, time.date().dayOfWeek()));
  const quint32 timeOfDay = time.time().isValid() ? static_cast<quint32>(time.time().msecsSinceStartOfDay()) : 0;
  return pickFromEntries(adSlots, adScheduleEntries(adSlots), time.toMSecsSinceEpoch(), timeOfDay, weekday,
                         intervalSeconds, defaultSeconds, windowCheck, suppressed, chooser);
}

ScheduledAdPick activeScheduledAudienceAdAt(const ScheduledAudienceAdList& adSlots, bool suppressed,
                                            int intervalSeconds, int defaultSeconds, const QDateTime& time) {
  return pickScheduledAudienceAd(adSlots, intervalSeconds, defaultSeconds, time, true, suppressed);
}

ScheduledAdPick rotationScheduledAudienceAdAt(const ScheduledAudienceAdList& adSlots, int intervalSeconds,
                                              const QDateTime& time) {
  return pickScheduledAudienceAd(adSlots, intervalSeconds, 0, time, false, false);
}

QVariantList upcomingScheduledAudienceAdRows(const ScheduledAudienceAdList& adSlots, int intervalSeconds,
                                             int defaultSeconds, const QDateTime& now) {
  QVariantList rows;
  if (adSlots.isEmpty()) return rows;
  const qint64 length = static_cast<qint64>(clampScheduledAdIntervalSeconds(intervalSeconds)) * 1000;
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const qint64 end = nowMs + 86400000;
  // Rounds up to a multiple of the interval counted from the epoch, so the starts do not shift
  // with the moment of the call. With 600 s and now at 1250000 ms, the division gives 2 and the
  // first start is 3 * 600000 = 1800000.
  qint64 start = nowMs % length == 0 ? nowMs : (nowMs / length + 1) * length;
  const QLocale c = QLocale::c();
  const QTimeZone zone = now.timeZone();
  const QList<AdSlotWindow> entries = adScheduleEntries(adSlots);
  // A day of intervals is looked at: while the day has one offset from UTC
  // (no clock change in it), local time is plain arithmetic.
  const int firstOffset = QDateTime::fromMSecsSinceEpoch(start, zone).offsetFromUtc();
  const bool oneOffset = firstOffset == QDateTime::fromMSecsSinceEpoch(end, zone).offsetFromUtc();
  for (; start < end && rows.size() < 6; start += length) {
    quint32 weekday = 0;
    quint32 timeOfDay = 0;
    if (oneOffset) {
      const qint64 local = start + static_cast<qint64>(firstOffset) * 1000;
      // Integer division rounds toward zero, so times before 1970 need a floor: -1 ms becomes day
      // -1 at 86399999 ms, not day 0 with a negative time.
      const qint64 day = local >= 0 ? local / kDayMs : (local - kDayMs + 1) / kDayMs;
      timeOfDay = static_cast<quint32>(local - day * kDayMs);
      weekday = static_cast<quint32>(((day + 3) % 7 + 7) % 7 + 1);  // 1970-01-01 was a Thursday
    } else {
      const QDateTime local = QDateTime::fromMSecsSinceEpoch(start, zone);
      weekday = static_cast<quint32>(std::max(0, local.date().dayOfWeek()));
      timeOfDay = local.time().isValid() ? static_cast<quint32>(local.time().msecsSinceStartOfDay()) : 0;
    }
    const ScheduledAdPick pick = pickFromEntries(adSlots, entries, start, timeOfDay, weekday, intervalSeconds,
                                                 defaultSeconds, true, false, {});
    // An interval without an ad takes no row, so the search runs on past gaps until six rows are
    // found or the day ends.
    if (!pick.found) continue;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(start, zone);
    // A duration below 1 takes the default, and the end is cut at the interval: 900 s in a 600 s
    // interval ends after 600 s.
    const int shown = pick.slot.durationSeconds < 1 ? defaultSeconds : pick.slot.durationSeconds;
    const QDateTime until = at.addSecs(std::min(shown, intervalSeconds));
    rows.append(QVariantMap{
        {QStringLiteral("title"), pick.slot.title},
        {QStringLiteral("time"), c.toString(at, QStringLiteral("HH:mm"))},
        {QStringLiteral("timestamp"), start},
        {QStringLiteral("when"), c.toString(at, QStringLiteral("ddd, MMM d \u00B7 HH:mm:ss")) +
                                     QStringLiteral(" \u2013 ") + c.toString(until, QStringLiteral("HH:mm:ss"))}});
  }
  return rows;
}

bool sameScheduledAdPick(const ScheduledAdPick& a, const ScheduledAdPick& b) {
  // Two empty picks are equal whatever their invalidSlotIndex. Found picks are compared by
  // content, so an edited slot that keeps its id counts as different.
  if (!a.found || !b.found) return a.found == b.found;
  return scheduledAudienceAdToMap(a.slot) == scheduledAudienceAdToMap(b.slot);
}

}  // namespace zarn::qtquick
