#include "audience/audience_value_rules.h"

#include <QJsonArray>
#include <QTime>

#include <cmath>

#include "appearance/hex_color.h"

namespace zarn::qtquick {
namespace {

constexpr int kSingerColorCount = 5;

QVariantList storedAsList(const QVariant& stored) {
  if (!stored.isValid()) return {};
  if (stored.metaType().id() == QMetaType::QVariantList) return stored.toList();
  if (stored.metaType().id() == QMetaType::QStringList) {
    QVariantList list;
    for (const QString& text : stored.toStringList()) list.append(text);
    return list;
  }
  // One element comes back from the INI store as a plain value.
  return {stored};
}

bool storedEquals(const QVariant& stored, const QVariant& value) {
  // Values this process wrote, and maps, come back with their own types.
  if (stored.metaType() == value.metaType() && stored == value) return true;
  const int type = value.metaType().id();
  if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
    const QVariantList expected = value.toList();
    const QVariantList actual = storedAsList(stored);
    if (actual.size() != expected.size()) return false;
    for (qsizetype i = 0; i < expected.size(); ++i)
      if (!storedEquals(actual.at(i), expected.at(i))) return false;
    return true;
  }
  if (type == QMetaType::QVariantMap) {
    if (stored.metaType().id() != QMetaType::QVariantMap) return false;
    const QVariantMap expected = value.toMap();
    const QVariantMap actual = stored.toMap();
    if (actual.size() != expected.size()) return false;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
      const auto found = actual.constFind(it.key());
      if (found == actual.cend() || !storedEquals(found.value(), it.value())) return false;
    }
    return true;
  }
  if (!stored.isValid() || !value.isValid()) return stored.isValid() == value.isValid();
  if (stored.metaType() == value.metaType()) return stored == value;
  // Text as the INI store gives it back; a text that does not convert
  // cleanly is a different value.
  QVariant converted = stored;
  if (!converted.convert(value.metaType())) return false;
  if (type == QMetaType::Bool) {
    const QString text = stored.toString().trimmed().toLower();
    if (text != QLatin1String("true") && text != QLatin1String("false")) return false;
  } else if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double) {
    bool ok = false;
    stored.toString().toDouble(&ok);
    if (!ok) return false;
  }
  return converted == value;
}

}  // namespace

QVariantList normalizedEnabledFlags(const QVariantList& list, int n) {
  QVariantList flags;
  for (int i = 0; i < n; ++i) {
    const QVariant element = i < list.size() ? list.at(i) : QVariant();
    flags.append(element.metaType().id() == QMetaType::Bool ? element.toBool() : true);
  }
  return flags;
}

QVariantList normalizedPercentList(const QVariantList& list, int n) {
  QVariantList percents;
  for (int i = 0; i < n; ++i) percents.append(normalizedPercent(i < list.size() ? list.at(i) : QVariant()));
  return percents;
}

int normalizedPercent(const QVariant& value) {
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!ok || !std::isfinite(number)) return 0;
  return static_cast<int>(std::round(std::clamp(number, 0.0, 100.0)));
}

int normalizedScreenIndex(int index, int count) { return index >= 0 && index < count ? index : 0; }

QStringList defaultSingerLyricColors() {
  return {QStringLiteral("#56B4E9"), QStringLiteral("#E69F00"), QStringLiteral("#009E73"),
          QStringLiteral("#D55E00"), QStringLiteral("#CC79A7")};
}

QStringList normalizedSingerLyricColors(const QStringList& colors) {
  const QStringList defaults = defaultSingerLyricColors();
  QStringList result;
  const qsizetype count = std::min<qsizetype>(kSingerColorCount, colors.size());
  for (qsizetype i = 0; i < count; ++i) result.append(normalizedHexColor(colors.at(i), defaults.at(i)));
  return result;
}

void readJsonColorList(const QJsonObject& object, const QString& key, QStringList& list, const QString& fallback) {
  const QJsonArray array = object.value(key).toArray();
  for (qsizetype i = 0; i < list.size() && i < array.size(); ++i) {
    if (array.at(i).isString()) list[i] = normalizedHexColor(array.at(i).toString(), fallback);
  }
}

QString jsonStringOr(const QJsonObject& object, const QString& key, const QString& fallback) {
  const QJsonValue member = object.value(key);
  return member.isString() ? member.toString() : fallback;
}

QString qStringFromUtf8OrEmpty(const char* text) { return text == nullptr ? QString() : QString::fromUtf8(text); }

void writeSettingIfChanged(QSettings& settings, const QString& key, const QVariant& value) {
  if (settings.contains(key) && storedEquals(settings.value(key), value)) return;
  settings.setValue(key, value);
}

int timeOfDayMilliseconds(const QString& text) {
  QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
  if (!time.isValid()) time = QTime::fromString(text, QStringLiteral("HH:mm"));
  return time.isValid() ? time.msecsSinceStartOfDay() : -1;
}

}  // namespace zarn::qtquick
