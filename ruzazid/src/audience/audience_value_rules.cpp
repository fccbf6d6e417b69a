/*
 * Turns raw audience values of unknown type, length or range into values that fit fixed limits.
 * Each function works on its arguments alone and answers bad input with a fallback value rather
 * than an error. The percent list applies the single-value rule to each slot, and the time reader
 * tries a cheap digit check before it hands the text to Qt's parser.
 */
#include "audience/audience_value_rules.h"

#include <QJsonArray>
#include <QTime>

#include <cmath>

#include "appearance/hex_color.h"

namespace zarn::qtquick {
namespace {

// Must not exceed the length of defaultSingerLyricColors, because each kept slot looks up its
// default there by index.
constexpr int kSingerColorCount = 5;

}  // namespace

QVariantList normalizedEnabledFlags(const QVariantList& list, int n) {
  QVariantList flags;
  for (int i = 0; i < n; ++i) {
    const QVariant element = i < list.size() ? list.at(i) : QVariant();
    // The type is tested before the value is read, because toBool alone would turn a missing
    // element or the number 0 into false. An invalid QVariant from a short list fails the same
    // test and gives true.
    flags.append(element.metaType().id() == QMetaType::Bool ? element.toBool() : true);
  }
  return flags;
}

QVariantList normalizedPercentList(const QVariantList& list, int n) {
  QVariantList percents;
  // A slot past the end passes an invalid QVariant, which converts to no number and so becomes 0:
  // the list {30, "abc"} with n = 3 gives 30, 0, 0.
  for (int i = 0; i < n; ++i) percents.append(normalizedPercent(i < list.size() ? list.at(i) : QVariant()));
  return percents;
}

int normalizedPercent(const QVariant& value) {
  bool ok = false;
  const double number = value.toDouble(&ok);
  // NaN has to be caught here, since it would pass through the clamp and has no defined conversion
  // to int. Infinity also gives 0, while a finite 120 is clamped to 100.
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
  // A missing key or a member that is no array yields an empty array, so the loop does not run and
  // the list stays as it was.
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

namespace {

// "HH:mm" and "HH:mm:ss" in two-digit fields, read without Qt's format
// parser, which the ad rotation would otherwise run for every slot each
// second; anything else takes the parser's answer.
int plainTimeOfDayMilliseconds(const QString& text) {
  const qsizetype size = text.size();
  // This length test keeps the fixed reads at positions 0 to 7 inside the text.
  if (size != 5 && size != 8) return -1;
  const auto field = [&text](qsizetype at) {
    const QChar high = text.at(at);
    const QChar low = text.at(at + 1);
    if (high < QLatin1Char('0') || high > QLatin1Char('9') || low < QLatin1Char('0') || low > QLatin1Char('9'))
      return -1;
    return (high.unicode() - '0') * 10 + (low.unicode() - '0');
  };
  const int hours = field(0);
  const int minutes = field(3);
  const int seconds = size == 8 ? field(6) : 0;
  if (text.at(2) != QLatin1Char(':') || (size == 8 && text.at(5) != QLatin1Char(':'))) return -1;
  // A field with a non-digit came back as -1 and is rejected here together with values that are
  // too large.
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return -1;
  // "01:02:03" gives (62 * 60 + 3) * 1000 = 3723000; the largest result, 86399000, fits an int.
  return ((hours * 60 + minutes) * 60 + seconds) * 1000;
}

}  // namespace

int timeOfDayMilliseconds(const QString& text) {
  const int plain = plainTimeOfDayMilliseconds(text);
  // Midnight is a valid 0, so only a negative result goes on to the parser.
  if (plain >= 0) return plain;
  QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
  if (!time.isValid()) time = QTime::fromString(text, QStringLiteral("HH:mm"));
  return time.isValid() ? time.msecsSinceStartOfDay() : -1;
}

}  // namespace zarn::qtquick
