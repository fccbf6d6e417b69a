/*
 * Carries ad slots between loose variant maps, the core's normalised records and JSON text. A list
 * read turns each map into a raw slot, settles its id, passes all of them to the core as UTF-16
 * and converts the records that come back, so the core has the last word on the values. Slots
 * without a usable id get one hashed from their content, which makes the exact JSON spelling part
 * of the id. On the way out, the map form serves rows and comparisons, while saving writes JSON
 * directly. The functions share no changing state.
 */
#include "audience/scheduled_audience_ad.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <charconv>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include <sodium.h>

#include "ad_collection/ad_collection.h"
#include "settings/setting_normalizers.h"

namespace zarn::qtquick {
namespace {

// Counted in UTF-16 units, not in bytes or whole characters.
constexpr int kMediaPathLimit = 8192;

// The first 16 bytes of the SHA-256 digest as the bytes of a UUID, taken as
// they are (no version or variant bits set).
QString digestId(const QByteArray& bytes) {
  // libsodium's SHA-256: a list read hashes every slot without an id.
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned long long>(bytes.size()));
  // fromRfc4122 needs exactly 16 bytes, half of the 32 in the digest. Leaving out the braces gives
  // the same spelling as ids read from a map, so both kinds compare as plain text.
  return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(digest), 16)).toString(QUuid::WithoutBraces);
}

// The length is passed along, so a null character inside the text does not end the copy early.
std::u16string utf16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

QString fromUtf16(const std::u16string& text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// A JSON string as QJsonDocument writes it: quotes, backslashes and
// control characters escaped (\u with lower-case digits), a lone surrogate
// as its \u escape, everything else as UTF-8.
void appendJsonString(QByteArray& out, const QString& text) {
  static const char digits[] = "0123456789abcdef";
  const qsizetype size = text.size();
  // The text is added behind what the array already holds, so nested values can build up in one
  // buffer.
  const qsizetype start = out.size();
  // At most six bytes for one UTF-16 unit (an escape), and the quotes.
  out.resize(start + 6 * size + 2);
  // Taken only after the resize, which may move the buffer; from here on nothing may change the
  // array until the final trim.
  char* p = out.data() + start;
  const auto escape = [&p](char16_t c) {
    *p++ = '\\';
    *p++ = 'u';
    // Writes four hex digits from the highest down: 0x1f comes out as 0, 0, 1, f after the
    // backslash and the u.
    for (int shift = 12; shift >= 0; shift -= 4) *p++ = digits[(c >> shift) & 0xf];
  };
  *p++ = '"';
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < 0x80) {
      // Each continue here moves on to the next character of the outer loop, past the UTF-8 code
      // below.
      switch (c) {
        case u'"': *p++ = '\\'; *p++ = '"'; continue;
        case u'\\': *p++ = '\\'; *p++ = '\\'; continue;
        case u'\b': *p++ = '\\'; *p++ = 'b'; continue;
        case u'\f': *p++ = '\\'; *p++ = 'f'; continue;
        case u'\n': *p++ = '\\'; *p++ = 'n'; continue;
        case u'\r': *p++ = '\\'; *p++ = 'r'; continue;
        case u'\t': *p++ = '\\'; *p++ = 't'; continue;
        default: break;
      }
      if (c < 0x20) {
        escape(c);
      } else {
        *p++ = static_cast<char>(c);
      }
      continue;
    }
    char32_t point = c;
    // A high surrogate is joined only with a low one right behind it, and the extra step of i
    // keeps that second half from being read again. D83D DE00 becomes U+1F600, written as F0 9F 98
    // 80.
    if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
      point = QChar::surrogateToUcs4(c, text.at(i + 1).unicode());
      ++i;
    } else if (QChar::isSurrogate(c)) {
      escape(c);
      continue;
    }
    // The branches write all bytes but the last, which has the same form for every length and
    // follows them. U+00E9 gives C3 here, then A9.
    if (point < 0x800) {
      *p++ = static_cast<char>(0xc0 | (point >> 6));
    } else if (point < 0x10000) {
      *p++ = static_cast<char>(0xe0 | (point >> 12));
      *p++ = static_cast<char>(0x80 | ((point >> 6) & 0x3f));
    } else {
      *p++ = static_cast<char>(0xf0 | (point >> 18));
      *p++ = static_cast<char>(0x80 | ((point >> 12) & 0x3f));
      *p++ = static_cast<char>(0x80 | ((point >> 6) & 0x3f));
    }
    *p++ = static_cast<char>(0x80 | (point & 0x3f));
  }
  *p++ = '"';
  // Cuts the reserve down to the bytes written. For a plain two-letter text, 14 bytes were set
  // aside and 4 remain.
  out.resize(p - out.constData());
}

// The longest value, the lowest 64-bit integer, takes 20 characters. to_chars adds no terminating
// null, so the length comes from its end pointer.
void appendInteger(QByteArray& out, long long value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end - digits);
}

bool isAscii(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x80) return false;
  return true;
}

// The compact JSON of a value, as QJsonDocument would write it, for the
// kinds a hand-made ad map holds: texts, booleans, integers (integral
// doubles among them), lists, maps with ASCII keys and nulls. False for
// anything else, which then goes through QJsonDocument itself.
bool appendCompactJson(QByteArray& out, const QVariant& value) {
  // Works by recursion on lists and maps. When it returns false, the array may already hold part
  // of the value, so the caller must throw that text away.
  switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
      out.append("null");
      return true;
    case QMetaType::QString:
      appendJsonString(out, value.toString());
      return true;
    case QMetaType::Bool:
      out.append(value.toBool() ? "true" : "false");
      return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
      appendInteger(out, value.toLongLong());
      return true;
    case QMetaType::Double: {
      // The negated comparison also catches NaN, for which every ordering test is false, so it
      // never reaches the cast. 3.0 is written as 3, while 2.5 is refused.
      const double number = value.toDouble();
      // Integral doubles below 2^53 come out as plain integers (-0 as 0).
      if (!(std::abs(number) < 9007199254740992.0) || number != std::trunc(number)) return false;
      appendInteger(out, static_cast<long long>(number));
      return true;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
      const QVariantList list = value.toList();
      out.append('[');
      for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0) out.append(',');
        if (!appendCompactJson(out, list.at(i))) return false;
      }
      out.append(']');
      return true;
    }
    case QMetaType::QVariantMap: {
      const QVariantMap map = value.toMap();
      out.append('{');
      bool first = true;
      // QVariantMap iterates in key order, so maps with equal content give the same text, and the
      // same id, however they were filled.
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!isAscii(it.key())) return false;
        if (!first) out.append(',');
        first = false;
        appendJsonString(out, it.key());
        out.append(':');
        if (!appendCompactJson(out, it.value())) return false;
      }
      out.append('}');
      return true;
    }
    default:
      return false;
  }
}

// The compact JSON text of a map that its content id is hashed from.
QByteArray contentJsonOf(const QVariantMap& map) {
  QByteArray out;
  out.reserve(256);
  // A refused value leaves half-written text in the array; it is dropped here and the whole map is
  // converted afresh.
  if (appendCompactJson(out, map)) return out;
  return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

// The position is added as decimal text before hashing: id "abc" at position 2 hashes "abc2". The
// same id and position give the same result on each read.
QString positionIdOf(const QString& id, int p) { return digestId(id.toUtf8() + QByteArray::number(p)); }

// The slot without its position id, which a list needs only for an id
// that repeats.
ScheduledAudienceAdReading slotFromMap(const QVariantMap& map) {
  ScheduledAudienceAdReading reading;
  ScheduledAudienceAd& slot = reading.slot;
  // A missing or unreadable id parses to a null UUID. A readable one is written back in a single
  // spelling, so upper case or braces do not hide a repeat. The fallback hashes the whole map,
  // unknown keys included, so without an id, changing a value changes the id.
  const QUuid given = QUuid::fromString(map.value(QStringLiteral("id")).toString());
  slot.id = given.isNull() ? digestId(contentJsonOf(map)) : given.toString(QUuid::WithoutBraces);

  // Cut first and trimmed after, so spaces at the front count toward the limit.
  slot.mediaPath = map.value(QStringLiteral("mediaPath")).toString().left(kMediaPathLimit).trimmed();
  // Only a text that starts with the scheme can be a file URL; parsing
  // every plain path as a URL would cost more than the rest of the read.
  if (slot.mediaPath.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
    const QUrl url(slot.mediaPath, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("file")) {
      reading.mediaPathIsFileUrl = true;
      reading.localFilePath = url.toLocalFile();
    }
  }
  slot.title = map.value(QStringLiteral("title")).toString();
  // The default stands in only for an absent key; a key that holds an empty text stays empty here.
  // The same goes for mediaType.
  slot.placement = map.value(QStringLiteral("placement"), QStringLiteral("fullscreen")).toString();
  slot.mediaType = map.value(QStringLiteral("mediaType"), QStringLiteral("text")).toString();
  slot.startTime = map.value(QStringLiteral("startTime")).toString();
  slot.endTime = map.value(QStringLiteral("endTime")).toString();
  slot.text = map.value(QStringLiteral("text")).toString();
  const QVariantList days = map.value(QStringLiteral("daysOfWeek")).toList();
  // Repeats and numbers outside the week are kept at this stage, and a value that is no number
  // becomes 0.
  for (const QVariant& day : days) slot.daysOfWeek.append(day.toInt());
  slot.enabled = map.value(QStringLiteral("enabled"), true).toBool();
  slot.durationSeconds = map.value(QStringLiteral("durationSeconds"), 0).toInt();
  return reading;
}

// The key is written without escaping, so it must be plain text. The comma always follows, which
// is why the last member of an object cannot be written through here.
void appendMember(QByteArray& out, const char* key, const QString& value) {
  out.append('"').append(key).append("\":");
  appendJsonString(out, value);
  out.append(',');
}

// The settings store's form, written directly (keys in the alphabetical
// order QJsonDocument uses): building QJsonObjects for 128 slots costs more
// than everything else a save does.
QByteArray compactJsonOf(const ScheduledAudienceAdList& adSlots) {
  QByteArray out;
  out.reserve(64 + adSlots.size() * 256);
  out.append('[');
  for (const ScheduledAudienceAd& slot : adSlots) {
    // A size above 1 means a slot already follows the opening bracket. An empty list comes out as
    // "[]".
    if (out.size() > 1) out.append(',');
    out.append("{\"daysOfWeek\":[");
    for (qsizetype i = 0; i < slot.daysOfWeek.size(); ++i) {
      if (i > 0) out.append(',');
      out.append(QByteArray::number(slot.daysOfWeek.at(i)));
    }
    out.append("],\"durationSeconds\":").append(QByteArray::number(slot.durationSeconds));
    out.append(",\"enabled\":").append(slot.enabled ? "true" : "false").append(',');
    appendMember(out, "endTime", slot.endTime);
    appendMember(out, "id", slot.id);
    appendMember(out, "mediaPath", slot.mediaPath);
    appendMember(out, "mediaType", slot.mediaType);
    appendMember(out, "placement", slot.placement);
    appendMember(out, "startTime", slot.startTime);
    appendMember(out, "text", slot.text);
    out.append("\"title\":");
    appendJsonString(out, slot.title);
    out.append('}');
  }
  out.append(']');
  return out;
}

}  // namespace

// For reading one slot by itself: the position id is always worked out, as there is no list to
// tell whether the id repeats.
ScheduledAudienceAdReading scheduledAudienceAdFromMap(const QVariantMap& map, int p) {
  ScheduledAudienceAdReading reading = slotFromMap(map);
  reading.positionId = positionIdOf(reading.slot.id, p);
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
  // Days come back in ascending order without repeats: mask 10 has bits 1 and 3 set and gives days
  // 1 and 3.
  for (int day = 1; day <= 7; ++day)
    if ((record.dayMask & (1u << day)) != 0) slot.daysOfWeek.append(day);
  slot.text = fromUtf16(record.text);
  slot.mediaPath = fromUtf16(record.mediaPath);
  slot.durationSeconds = record.durationSeconds;
  return slot;
}

// Uses the key names that slotFromMap reads, so a slot can go out and come back. List and pick
// comparisons also rest on this map: a field left out here would change without being noticed.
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
  // The two branches list the members separately, so a new field has to be added to both, or the
  // saved content would depend on the format.
  if (format == QJsonDocument::Compact) return compactJsonOf(adSlots);
  QJsonArray array;
  for (const ScheduledAudienceAd& slot : adSlots) {
    // Built directly: going through the map form doubles the cost of a save.
    QJsonArray days;
    for (int day : slot.daysOfWeek) days.append(day);
    array.append(QJsonObject{{QStringLiteral("id"), slot.id},
                             {QStringLiteral("enabled"), slot.enabled},
                             {QStringLiteral("title"), slot.title},
                             {QStringLiteral("placement"), slot.placement},
                             {QStringLiteral("mediaType"), slot.mediaType},
                             {QStringLiteral("startTime"), slot.startTime},
                             {QStringLiteral("endTime"), slot.endTime},
                             {QStringLiteral("durationSeconds"), slot.durationSeconds},
                             {QStringLiteral("daysOfWeek"), days},
                             {QStringLiteral("text"), slot.text},
                             {QStringLiteral("mediaPath"), slot.mediaPath}});
  }
  return QJsonDocument(array).toJson(format);
}

QVariantList scheduledAudienceAdRows(const ScheduledAudienceAdList& adSlots) {
  QVariantList rows;
  rows.reserve(adSlots.size());
  for (const ScheduledAudienceAd& slot : adSlots) rows.append(scheduledAudienceAdToMap(slot));
  return rows;
}

// Order counts, both of the slots and of the days within a slot.
bool scheduledAudienceAdListsEqual(const ScheduledAudienceAdList& a, const ScheduledAudienceAdList& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (scheduledAudienceAdToMap(a.at(i)) != scheduledAudienceAdToMap(b.at(i))) return false;
  return true;
}

ScheduledAudienceAdList scheduledAudienceAdsFromVariantList(const QVariantList& list) {
  std::vector<zarn::core::ScheduledAdInput> inputs;
  // The ids the collection will hold so far: the core takes the position
  // id exactly when an id repeats one of them.
  QSet<QString> ids;
  for (const QVariant& element : list) {
    // The limit and the position count accepted slots only; elements that are not maps are skipped
    // and use up neither.
    if (static_cast<int>(inputs.size()) >= kScheduledAudienceAdLimit) break;
    if (!element.canConvert<QVariantMap>()) continue;
    ScheduledAudienceAdReading reading = slotFromMap(element.toMap());
    // Two equal maps without ids hash to the same id X. At positions 0 and 1, the first keeps X
    // and the second gets the hash of X followed by "1".
    if (ids.contains(reading.slot.id)) reading.positionId = positionIdOf(reading.slot.id, static_cast<int>(inputs.size()));
    // Records the id the slot will really carry, so a later slot that matches a position id is
    // seen as a repeat too.
    ids.insert(reading.positionId.isEmpty() ? reading.slot.id : reading.positionId);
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
    // A negative day wraps to a huge unsigned number, -1 to 4294967295, so it cannot pass for a
    // day from 1 to 7.
    for (int day : slot.daysOfWeek) input.days.push_back(static_cast<uint32_t>(day));
    input.durationSeconds = slot.durationSeconds;
    input.enabled = slot.enabled;
    input.mediaPathIsLocalFile = reading.mediaPathIsFileUrl;
    inputs.push_back(std::move(input));
  }
  ScheduledAudienceAdList adSlots;
  // On an exception the caller gets an empty list, the same result as for empty input; only the
  // log tells them apart.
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
    // Only the duration and the enabled flag are filled in. Times, days and the text and media
    // flags stay zero even for slots that have them, so the interval cannot depend on those.
    AdSlotWindow window{};
    window.durationSeconds = slot.durationSeconds;
    window.flags = slot.enabled ? uint32_t{ZARN_AD_WINDOW_ENABLED} : 0u;
    windows.push_back(window);
  }
  return zarn::core::adRotationSeconds(windows, intervalSeconds, defaultDurationSeconds);
}

// The zarn::core prefix is needed here and below: without it the call would find this function
// itself and recurse without end.
int clampScheduledAdDurationSeconds(int seconds) { return zarn::core::clampScheduledAdDurationSeconds(seconds); }

int clampScheduledAdIntervalSeconds(int seconds) { return zarn::core::clampScheduledAdIntervalSeconds(seconds); }

}  // namespace zarn::qtquick
