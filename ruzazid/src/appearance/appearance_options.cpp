#include "appearance/appearance_options.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zarn::qtquick {

const QStringList& chromePresetIds() {
  static const QStringList ids{
      QStringLiteral("system"),   QStringLiteral("fifties"),  QStringLiteral("starTrek"),
      QStringLiteral("aqua"),     QStringLiteral("eighties"), QStringLiteral("anime"),
      QStringLiteral("matrix"),   QStringLiteral("cassette"), QStringLiteral("windowsXP"),
      QStringLiteral("midnight"), QStringLiteral("graphite")};
  return ids;
}

const QStringList& chromeTextureIds() {
  static const QStringList ids{
      QStringLiteral("automatic"),    QStringLiteral("none"),          QStringLiteral("softGloss"),
      QStringLiteral("enamel"),       QStringLiteral("pinstripe"),     QStringLiteral("midnightMist"),
      QStringLiteral("graphiteDust"), QStringLiteral("micaNoise"),     QStringLiteral("brushedMetal"),
      QStringLiteral("neonGrain"),    QStringLiteral("celGloss"),      QStringLiteral("phosphorLines"),
      QStringLiteral("cassetteGrooves"), QStringLiteral("distressed")};
  return ids;
}

const QStringList& chromeTrimIds() {
  static const QStringList ids{QStringLiteral("automatic"), QStringLiteral("chrome"),    QStringLiteral("cream"),
                               QStringLiteral("gold"),      QStringLiteral("turquoise"), QStringLiteral("cherry")};
  return ids;
}

const QStringList& themePresetIds() {
  static const QStringList ids{QStringLiteral("default")};
  return ids;
}

const QStringList& skinPresetIds() {
  static const QStringList ids = [] {
    QStringList list = themePresetIds();
    list.append(QStringLiteral("custom"));
    return list;
  }();
  return ids;
}

QVariantMap themePresetSkinColors(const QString& presetId) {
  Q_UNUSED(presetId);  // every id answers the default palette for now
  static const QVariantMap palette{
      {QStringLiteral("canvas"), QStringLiteral("#14161A")},
      {QStringLiteral("surface"), QStringLiteral("#1C1F24")},
      {QStringLiteral("raised"), QStringLiteral("#252930")},
      {QStringLiteral("selectionSurface"), QStringLiteral("#2F3A4A")},
      {QStringLiteral("border"), QStringLiteral("#3A3F47")},
      {QStringLiteral("textPrimary"), QStringLiteral("#F2F2F2")},
      {QStringLiteral("textSecondary"), QStringLiteral("#A9AEB6")},
      {QStringLiteral("accent"), QStringLiteral("#C7AC7D")},
      {QStringLiteral("success"), QStringLiteral("#18A957")},
      {QStringLiteral("warning"), QStringLiteral("#D29922")},
      {QStringLiteral("danger"), QStringLiteral("#D33F3F")},
      {QStringLiteral("geometryPin"), QStringLiteral("#C7AC7D")},
      {QStringLiteral("geometryCurve"), QStringLiteral("#8FA3BF")},
      {QStringLiteral("geometryFill"), QStringLiteral("#2A3140")},
      {QStringLiteral("venueRegular"), QStringLiteral("#40C8E0")}};
  return palette;
}

QString normalizedHexColor(const QString& text, const QString& fallback) {
  static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
  const QString trimmed = text.trimmed();
  return pattern.match(trimmed).hasMatch() ? trimmed.toUpper() : fallback.toUpper();
}

QVariantMap sanitizedThemeValueMap(const QJsonObject& object, double maximum) {
  static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9]*$"));
  QVariantMap groups;
  for (auto group = object.begin(); group != object.end(); ++group) {
    if (!name.match(group.key()).hasMatch() || !group.value().isObject()) continue;
    QVariantMap values;
    const QJsonObject members = group.value().toObject();
    for (auto member = members.begin(); member != members.end(); ++member) {
      if (!name.match(member.key()).hasMatch() || !member.value().isDouble()) continue;
      const double number = member.value().toDouble();
      if (!std::isfinite(number)) continue;
      values.insert(member.key(), std::clamp(number, 0.0, maximum));
    }
    groups.insert(group.key(), values);
  }
  return groups;
}

}  // namespace zarn::qtquick
