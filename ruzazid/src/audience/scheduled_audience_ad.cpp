#include "audience/scheduled_audience_ad.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <string>
#include <vector>

#include "ad_collection/ad_collection.h"
#include "settings/setting_normalizers.h"

namespace zarn::qtquick {
namespace {

constexpr int kMediaPathLimit = 8192;

// The first 16 bytes of the SHA-256 digest as the bytes of a UUID, taken as
// they are (no version or variant bits set).
QString digestId(const QByteArray& bytes) {
  const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
  return QUuid::fromRfc4122(QByteArrayView(digest).first(16)).toString(QUuid::WithoutBraces);
}

std::u16string utf16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

QString fromUtf16(const std::u16string& text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace

ScheduledAudienceAdReading scheduledAudienceAdFromMap(const QVariantMap& map, int p) {
  ScheduledAudienceAdReading reading;
  ScheduledAudienceAd& slot = reading.slot;
  const QUuid given = QUuid::fromString(map.value(QStringLiteral("id")).toString());
  slot.id = given.isNull()
                ? digestId(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact))
                : given.toString(QUuid::WithoutBraces);
  reading.positionId = digestId(slot.id.toUtf8() + QByteArray::number(p));

  slot.mediaPath = map.value(QStringLiteral("mediaPath")).toString().left(kMediaPathLimit).trimmed();
  const QUrl url(slot.mediaPath, QUrl::StrictMode);
  if (url.isValid() && url.scheme() == QLatin1String("file")) {
    reading.mediaPathIsFileUrl = true;
    reading.localFilePath = url.toLocalFile();
  }
  slot.title = map.value(QStringLiteral("title")).toString();
  slot.placement = map.value(QStringLiteral("placement"), QStringLiteral("fullscreen")).toString();
  slot.mediaType = map.value(QStringLiteral("mediaType"), QStringLiteral("text")).toString();
  slot.startTime = map.value(QStringLiteral("startTime")).toString();
  slot.endTime = map.value(QStringLiteral("endTime")).toString();
  slot.text = map.value(QStringLiteral("text")).toString();
  const QVariantList days = map.value(QStringLiteral("daysOfWeek")).toList();
  for (const QVariant& day : days) slot.daysOfWeek.append(day.toInt());
  slot.enabled = map.value(QStringLiteral("enabled"), true).toBool();
  slot.durationSeconds = map.value(QStringLiteral("durationSeconds"), 0).toInt();
  return reading;
}

ScheduledAudienceAd scheduledAudienceAdFromCoreRecord(const zarn::core::NormalisedAd& record) {
  ScheduledAudienceAd slot;
  slot.id = fromUtf16(record.id);
  slot.enabled = record.enabled;
  slot.title = fromUtf16(record.title);
  slot.placement = fromUtf16(record.placement);
  slot.mediaType = fromUtf16(record.mediaType);
  slot.startTime = fromUtf16(record.startTime);
  slot.endTime = fromUtf16(record.endTime);
  for (int day = 1; day <= 7; ++day)
    if ((record.dayMask & (1u << day)) != 0) slot.daysOfWeek.append(day);
  slot.text = fromUtf16(record.text);
  slot.mediaPath = fromUtf16(record.mediaPath);
  slot.durationSeconds = record.durationSeconds;
  return slot;
}

QVariantMap scheduledAudienceAdToMap(const ScheduledAudienceAd& slot) {
  QVariantList days;
  for (int day : slot.daysOfWeek) days.append(day);
  return {{QStringLiteral("id"), slot.id},
          {QStringLiteral("enabled"), slot.enabled},
          {QStringLiteral("title"), slot.title},
          {QStringLiteral("placement"), slot.placement},
          {QStringLiteral("mediaType"), slot.mediaType},
          {QStringLiteral("startTime"), slot.startTime},
          {QStringLiteral("endTime"), slot.endTime},
          {QStringLiteral("durationSeconds"), slot.durationSeconds},
          {QStringLiteral("daysOfWeek"), days},
          {QStringLiteral("text"), slot.text},
          {QStringLiteral("mediaPath"), slot.mediaPath}};
}

QByteArray scheduledAudienceAdsToJson(const ScheduledAudienceAdList& adSlots, QJsonDocument::JsonFormat format) {
  QJsonArray array;
  for (const ScheduledAudienceAd& slot : adSlots) array.append(QJsonObject::fromVariantMap(scheduledAudienceAdToMap(slot)));
  return QJsonDocument(array).toJson(format);
}

QVariantList scheduledAudienceAdRows(const ScheduledAudienceAdList& adSlots) {
  QVariantList rows;
  rows.reserve(adSlots.size());
  for (const ScheduledAudienceAd& slot : adSlots) rows.append(scheduledAudienceAdToMap(slot));
  return rows;
}

bool scheduledAudienceAdListsEqual(const ScheduledAudienceAdList& a, const ScheduledAudienceAdList& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (scheduledAudienceAdToMap(a.at(i)) != scheduledAudienceAdToMap(b.at(i))) return false;
  return true;
}

ScheduledAudienceAdList scheduledAudienceAdsFromVariantList(const QVariantList& list) {
  std::vector<zarn::core::ScheduledAdInput> inputs;
  for (const QVariant& element : list) {
    if (static_cast<int>(inputs.size()) >= kScheduledAudienceAdLimit) break;
    if (!element.canConvert<QVariantMap>()) continue;
    const ScheduledAudienceAdReading reading =
        scheduledAudienceAdFromMap(element.toMap(), static_cast<int>(inputs.size()));
    const ScheduledAudienceAd& slot = reading.slot;
    zarn::core::ScheduledAdInput input;
    input.title = utf16(slot.title);
    input.placement = utf16(slot.placement);
    input.mediaType = utf16(slot.mediaType);
    input.startTime = utf16(slot.startTime);
    input.endTime = utf16(slot.endTime);
    input.text = utf16(slot.text);
    input.mediaPath = utf16(slot.mediaPath);
    input.id = utf16(slot.id);
    input.fallbackId = utf16(reading.positionId);
    input.localFilePath = utf16(reading.localFilePath);
    for (int day : slot.daysOfWeek) input.days.push_back(static_cast<uint32_t>(day));
    input.durationSeconds = slot.durationSeconds;
    input.enabled = slot.enabled;
    input.mediaPathIsLocalFile = reading.mediaPathIsFileUrl;
    inputs.push_back(std::move(input));
  }
  ScheduledAudienceAdList adSlots;
  try {
    const std::vector<zarn::core::NormalisedAd> records = zarn::core::buildAdCollection(inputs);
    for (const zarn::core::NormalisedAd& record : records) adSlots.append(scheduledAudienceAdFromCoreRecord(record));
  } catch (const std::exception& error) {
    // Only a core answer outside its contract gets here; no partial list.
    qWarning("Scheduled audience ads: %s", error.what());
    adSlots.clear();
  }
  return adSlots;
}

int effectiveAdIntervalSeconds(const ScheduledAudienceAdList& adSlots, int intervalSeconds, int defaultDurationSeconds) {
  std::vector<AdSlotWindow> windows;
  windows.reserve(static_cast<size_t>(adSlots.size()));
  for (const ScheduledAudienceAd& slot : adSlots) {
    AdSlotWindow window{};
    window.durationSeconds = slot.durationSeconds;
    window.flags = slot.enabled ? uint32_t{ZARN_AD_WINDOW_ENABLED} : 0u;
    windows.push_back(window);
  }
  return zarn::core::adRotationSeconds(windows, intervalSeconds, defaultDurationSeconds);
}

int clampScheduledAdDurationSeconds(int seconds) { return zarn::core::clampScheduledAdDurationSeconds(seconds); }

int clampScheduledAdIntervalSeconds(int seconds) { return zarn::core::clampScheduledAdIntervalSeconds(seconds); }

}  // namespace zarn::qtquick
