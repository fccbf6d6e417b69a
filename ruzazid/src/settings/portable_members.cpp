/*
 * Typed look-ups on a JSON object in which a missing member and one of the wrong type give the
 * same answer, so a caller can keep its own default with a single test. portableInteger builds on
 * portableFiniteNumber. The two text tests at the end judge a string by its characters alone and
 * never touch the file system.
 */
#include "settings/portable_members.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace zarn::qtquick {

QJsonObject portableSection(const QJsonObject& object, const QString& name) {
  const QJsonValue value = object.value(name);
  return value.isObject() ? value.toObject() : QJsonObject();
}

std::optional<bool> portableBool(const QJsonObject& object, const QString& name) {
  const QJsonValue value = object.value(name);
  if (!value.isBool()) return std::nullopt;
  return value.toBool();
}

std::optional<QString> portableString(const QJsonObject& object, const QString& name) {
  const QJsonValue value = object.value(name);
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

std::optional<double> portableFiniteNumber(const QJsonObject& object, const QString& name) {
  const QJsonValue value = object.value(name);
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

std::optional<int> portableInteger(const QJsonObject& object, const QString& name) {
  const std::optional<double> number = portableFiniteNumber(object, name);
  if (!number) return std::nullopt;
  // The range is tested before the cast, because converting a double outside the range of int is
  // undefined. A double holds both limits exactly. 3e9 gives 2147483647, 2.5 gives 3 and -2.5
  // gives -3.
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  if (*number <= lowest) return std::numeric_limits<int>::min();
  if (*number >= highest) return std::numeric_limits<int>::max();
  // std::round takes halves away from zero.
  return static_cast<int>(std::round(*number));
}

QStringList readJsonStringArray(const QJsonObject& object, const QString& name) {
  QStringList strings;
  const QJsonValue value = object.value(name);
  if (!value.isArray()) return strings;
  const QJsonArray array = value.toArray();
  for (const QJsonValue& element : array) {
    // Elements of another type are dropped without a gap, so positions can shift: ["a", 1, "b"]
    // gives "a", "b".
    if (element.isString()) strings.append(element.toString());
  }
  return strings;
}

bool isPortableAbsolutePath(const QString& path) {
  const QString text = path.trimmed();
  // Text of blanks alone ends here, which keeps front() and text[0] below within bounds.
  if (text.isEmpty()) return false;
  const auto separator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
  if (text.front() == QLatin1Char('/')) return true;
  if (text.size() >= 2 && separator(text[0]) && separator(text[1])) return true;
  const QChar drive = text[0];
  const bool letter = (drive >= QLatin1Char('A') && drive <= QLatin1Char('Z')) ||
                      (drive >= QLatin1Char('a') && drive <= QLatin1Char('z'));
  // The size test stands first so that text[1] and text[2] are read only when they exist. "C:" and
  // "C:x" fail, "C:/x" passes.
  return text.size() >= 3 && letter && text[1] == QLatin1Char(':') && separator(text[2]);
}

// Upper-case digits are refused, so a caller that accepts either case has to lower the text first.
bool isSha256Hex(const QString& text) {
  if (text.size() != 64) return false;
  for (const QChar c : text) {
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const bool lowerHex = c >= QLatin1Char('a') && c <= QLatin1Char('f');
    if (!digit && !lowerHex) return false;
  }
  return true;
}

}  // namespace zarn::qtquick
