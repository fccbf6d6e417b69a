/*
 * Converts the remote access settings to and from JSON. Reading goes through helpers that replace
 * an unusable member with a default, so loading can't fail halfway. An object that holds only some
 * members therefore resets the others to their defaults instead of keeping their current values.
 * Listeners get one signal, after the last field is set.
 */
#include "remote/zarn_remote_access.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

bool boolMember(const QJsonObject& object, const char* name, bool fallback) {
  const QJsonValue value = object.value(QLatin1String(name));
  // Strict about the type: 1, "true" and null all give the fallback.
  return value.isBool() ? value.toBool() : fallback;
}

// A whole JSON number held to the range; anything else the fallback.
int integerMember(const QJsonObject& object, const char* name, int fallback, int low, int high) {
  const QJsonValue value = object.value(QLatin1String(name));
  if (!value.isDouble()) return fallback;
  const double number = value.toDouble();
  if (!std::isfinite(number) || std::trunc(number) != number) return fallback;
  // Clamped while still a double, because converting a double outside the range of int is
  // undefined. For "size", 50 becomes 128 and 1e12 becomes 480, but 300.5 was already turned into
  // 220 above.
  return static_cast<int>(std::clamp(number, static_cast<double>(low), static_cast<double>(high)));
}

QString hostLabel(const QJsonValue& value) {
  // Letters, digits and inner hyphens only, so "a" and "stage-2" pass while "-a" and "a.b" don't.
  static const QRegularExpression pattern(QStringLiteral("^[a-z0-9](?:[a-z0-9-]*[a-z0-9])?$"));
  const QString fallback = QStringLiteral("zarn");
  if (!value.isString()) return fallback;
  QString label = value.toString().trimmed().toLower();
  // Runs after lowercasing, so "Stage.LOCAL" becomes "stage". One suffix is removed; a dot left
  // over fails the pattern.
  if (label.endsWith(QLatin1String(".local"))) label.chop(6);
  // 63 characters is the DNS limit for one label.
  if (label.isEmpty() || label.size() > 63 || !pattern.match(label).hasMatch()) return fallback;
  return label;
}

}  // namespace

QJsonObject ZarnRemoteAccess::settingsObject() const {
  return QJsonObject{{QStringLiteral("lanEnabled"), lanEnabled_}, {QStringLiteral("advertise"), advertise_},
                     {QStringLiteral("name"), name_},             {QStringLiteral("qrMode"), qrMode_},
                     {QStringLiteral("corner"), corner_},         {QStringLiteral("size"), size_},
                     {QStringLiteral("positionX"), positionX_},   {QStringLiteral("positionY"), positionY_},
                     {QStringLiteral("customPosition"), customPosition_}};
}

void ZarnRemoteAccess::applySettingsObject(const QJsonObject& object) {
  lanEnabled_ = boolMember(object, "lanEnabled", false);
  advertise_ = boolMember(object, "advertise", true);
  name_ = hostLabel(object.value(QStringLiteral("name")));
  qrMode_ = integerMember(object, "qrMode", 0, 0, 2);
  corner_ = integerMember(object, "corner", 3, 0, 3);
  size_ = integerMember(object, "size", 220, 128, 480);
  positionX_ = integerMember(object, "positionX", 24, 0, 10000);
  positionY_ = integerMember(object, "positionY", 24, 0, 10000);
  customPosition_ = boolMember(object, "customPosition", false);
  // Emitted even when no value changed.
  emit preferencesChanged();
}
