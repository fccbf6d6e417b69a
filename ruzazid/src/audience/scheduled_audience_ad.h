// One scheduled audience ad slot, its map and JSON forms, how a slot is read
// from a map, and the normalisation every slot list passes through (the
// core's ad collection: limits, canonical kinds and placements, unique ids,
// weekdays, durations). Which slot shows when is the ad rotation's. Pure.
#pragma once

#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace zarn::core {
struct NormalisedAd;
}

namespace zarn::qtquick {

inline constexpr int kScheduledAudienceAdLimit = 128;

struct ScheduledAudienceAd {
  QString id;
  bool enabled = true;
  QString title;
  QString placement = QStringLiteral("fullscreen");
  QString mediaType = QStringLiteral("text");
  QString startTime;
  QString endTime;
  QList<int> daysOfWeek;  // 1 Monday .. 7 Sunday; empty: every day
  QString text;
  QString mediaPath;
  int durationSeconds = 0;  // 0: the default display length
};

using ScheduledAudienceAdList = QList<ScheduledAudienceAd>;

// A slot as read from a map, before the list is normalised: the id to use
// instead when an earlier slot has the same one, and the local path of a
// file URL.
struct ScheduledAudienceAdReading {
  ScheduledAudienceAd slot;
  QString positionId;
  bool mediaPathIsFileUrl = false;
  QString localFilePath;
};

// p is the slot's position in the list being read; the ids depend only on
// the content and p, so reading a list again gives the same ids.
ScheduledAudienceAdReading scheduledAudienceAdFromMap(const QVariantMap& map, int p);
ScheduledAudienceAd scheduledAudienceAdFromCoreRecord(const zarn::core::NormalisedAd& record);
QVariantMap scheduledAudienceAdToMap(const ScheduledAudienceAd& slot);
QByteArray scheduledAudienceAdsToJson(const ScheduledAudienceAdList& adSlots, QJsonDocument::JsonFormat format);
QVariantList scheduledAudienceAdRows(const ScheduledAudienceAdList& adSlots);
bool scheduledAudienceAdListsEqual(const ScheduledAudienceAdList& a, const ScheduledAudienceAdList& b);

// Every element that is a map, at most 128, read and normalised, in order.
ScheduledAudienceAdList scheduledAudienceAdsFromVariantList(const QVariantList& list);

// The interval clamped to 10..3600, but at least every enabled slot's
// display length (its own, else the default, clamped to 5..600) plus 5.
int effectiveAdIntervalSeconds(const ScheduledAudienceAdList& adSlots, int intervalSeconds, int defaultDurationSeconds);
// 5..600.
int clampScheduledAdDurationSeconds(int seconds);
// 10..3600.
int clampScheduledAdIntervalSeconds(int seconds);

}  // namespace zarn::qtquick
