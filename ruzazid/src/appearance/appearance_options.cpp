/*
 * Supplies the fixed id lists and picker rows of the appearance settings and cleans palettes and
 * numeric overrides before they are used. The lists and the default palette are function-level
 * statics, built on first call and handed out by reference. paletteRoles ties the palette code
 * together: both palette functions walk it, so a key outside that list never enters a palette they
 * build. Colours pass through normalizedHexColor, with a fallback palette supplying the
 * replacement for each role.
 */
#include "appearance/appearance_options.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "appearance/theme_preset_catalog.h"

namespace zarn::qtquick {
namespace {

// One picker entry; both texts are string literals, so the pointers stay valid for the whole run.
struct Row {
  const char* id;
  const char* title;
};

// The array length is deduced from the table, so adding a row needs no count. Texts are read as
// Latin-1, so a title outside that set would come out wrong.
template <std::size_t N>
QVariantList rows(const Row (&table)[N]) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(N));
  for (const Row& row : table) {
    list.append(QVariantMap{{QStringLiteral("id"), QString::fromLatin1(row.id)},
                            {QStringLiteral("title"), QString::fromLatin1(row.title)}});
  }
  return list;
}

}  // namespace

// Holds more than the picker offers: "windowsXP", "midnight" and "graphite" have no row in
// chromePresetOptions.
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

// Keep these ids in step with the rows of chromeTrimOptions, which lists the same six.
const QStringList& chromeTrimIds() {
  static const QStringList ids{QStringLiteral("automatic"), QStringLiteral("chrome"),    QStringLiteral("cream"),
                               QStringLiteral("gold"),      QStringLiteral("turquoise"), QStringLiteral("cherry")};
  return ids;
}

// Ids and titles do not always agree: "eighties" is shown as "Cassette", while "cassette" is shown
// as "Grunge". Compare and store the id, not the title.
QVariantList chromePresetOptions() {
  static const Row table[] = {{"system", "System"}, {"fifties", "Atomic"},   {"starTrek", "Star Trek"},
                              {"aqua", "Aqua"},     {"eighties", "Cassette"}, {"anime", "Anime"},
                              {"matrix", "Matrix"}, {"cassette", "Grunge"}};
  return rows(table);
}

// The same ids as chromeTextureIds, except that "none" comes before "automatic" here; a row's
// index is therefore not an index into that list.
QVariantList chromeTextureOptions() {
  static const Row table[] = {{"none", "None"},
                              {"automatic", "Auto"},
                              {"softGloss", "Soft Gloss"},
                              {"enamel", "Enamel"},
                              {"pinstripe", "Pinstripe"},
                              {"midnightMist", "Midnight Mist"},
                              {"graphiteDust", "Graphite Dust"},
                              {"micaNoise", "Mica"},
                              {"brushedMetal", "Brushed"},
                              {"neonGrain", "Neon Grain"},
                              {"celGloss", "Cel Gloss"},
                              {"phosphorLines", "Phosphor"},
                              {"cassetteGrooves", "Cassette"},
                              {"distressed", "Distressed"}};
  return rows(table);
}

// Only the accepted trims: a row the setter would turn into "automatic"
// would show a choice that never sticks.
QVariantList chromeTrimOptions() {
  static const Row table[] = {{"automatic", "Auto"}, {"chrome", "Chrome"},       {"cream", "Cream"},
                              {"gold", "Gold"},      {"turquoise", "Turquoise"}, {"cherry", "Cherry"}};
  return rows(table);
}

// The comparison is exact and minds case, so "gold" gives its own colour while "Gold" gives the
// accent.
QString chromeTrimColor(const QString& trim, const QString& accent) {
  if (trim == QLatin1String("chrome")) return QStringLiteral("#B8C2CC");
  if (trim == QLatin1String("cream")) return QStringLiteral("#F0E3C2");
  if (trim == QLatin1String("gold")) return QStringLiteral("#D4A72C");
  if (trim == QLatin1String("turquoise")) return QStringLiteral("#2EC4B6");
  if (trim == QLatin1String("cherry")) return QStringLiteral("#C84A62");
  return accent;
}

// QJsonObject returns its keys sorted, so this order is alphabetical and may differ from that of
// skinPresetIds.
QStringList themePresetIds() { return themePresetCatalog().keys(); }

QStringList skinPresetIds() { return themePresetCatalogIds(); }

// Code that needs this order must walk this list, because a QVariantMap palette iterates by key
// instead.
const QStringList& paletteRoles() {
  static const QStringList roles{
      QStringLiteral("canvas"),      QStringLiteral("surface"),       QStringLiteral("raised"),
      QStringLiteral("selectionSurface"), QStringLiteral("border"),   QStringLiteral("textPrimary"),
      QStringLiteral("textSecondary"), QStringLiteral("accent"),      QStringLiteral("success"),
      QStringLiteral("warning"),     QStringLiteral("danger"),        QStringLiteral("geometryPin"),
      QStringLiteral("geometryCurve"), QStringLiteral("geometryFill"), QStringLiteral("venueRegular")};
  return roles;
}

// Needs an entry for each of the palette roles, since themePresetSkinColors draws its replacements
// from here; a new role has to be added in both places. The geometry roles repeat other colours:
// the pin that of textPrimary, the curve that of accent, the fill that of selectionSurface.
const QVariantMap& builtInDefaultPalette() {
  static const QVariantMap palette{
      {QStringLiteral("canvas"), QStringLiteral("#101A23")},
      {QStringLiteral("surface"), QStringLiteral("#15222C")},
      {QStringLiteral("raised"), QStringLiteral("#1C2B35")},
      {QStringLiteral("selectionSurface"), QStringLiteral("#30302D")},
      {QStringLiteral("border"), QStringLiteral("#35434C")},
      {QStringLiteral("textPrimary"), QStringLiteral("#F4F5F7")},
      {QStringLiteral("textSecondary"), QStringLiteral("#AEB5BF")},
      {QStringLiteral("accent"), QStringLiteral("#C7AC7D")},
      {QStringLiteral("success"), QStringLiteral("#35C787")},
      {QStringLiteral("warning"), QStringLiteral("#F5B84B")},
      {QStringLiteral("danger"), QStringLiteral("#EF5B53")},
      {QStringLiteral("geometryPin"), QStringLiteral("#F4F5F7")},
      {QStringLiteral("geometryCurve"), QStringLiteral("#C7AC7D")},
      {QStringLiteral("geometryFill"), QStringLiteral("#30302D")},
      {QStringLiteral("venueRegular"), QStringLiteral("#227BD2")}};
  return palette;
}

// A user preset may lack roles or spell them badly: an empty or foreign
// text would reach every surface and the saved custom skin, so such a role
// takes the built-in default's colour.
QVariantMap themePresetSkinColors(const QString& presetId) {
  const QJsonObject& catalog = themePresetCatalog();
  const QString id = catalog.contains(presetId) ? presetId : QStringLiteral("default");
  // A preset without a "skin" object yields an empty one here, so the loop still produces a full
  // palette, made of the fallback colours.
  const QJsonObject skin = catalog.value(id).toObject().value(QStringLiteral("skin")).toObject();
  const QVariantMap& fallback = builtInDefaultPalette();
  QVariantMap palette;
  for (const QString& role : paletteRoles()) {
    palette.insert(role, normalizedHexColor(skin.value(role).toString(), fallback.value(role).toString()));
  }
  return palette;
}

// With a maximum of 10, a group "glow" holding "radius" 12 and "bad-name" 3 comes out as "glow"
// with "radius" 10. A bare number at the top level is dropped because it is not a group.
QVariantMap sanitizedThemeValueMap(const QJsonObject& object, double maximum) {
  static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9]*$"));
  QVariantMap groups;
  // QJsonObject walks its keys in ascending order.
  for (auto group = object.begin(); group != object.end(); ++group) {
    if (!name.match(group.key()).hasMatch() || !group.value().isObject()) continue;
    QVariantMap values;
    const QJsonObject members = group.value().toObject();
    for (auto member = members.begin(); member != members.end(); ++member) {
      // The type is checked before the conversion, so a text such as "5" or a boolean is dropped
      // rather than turned into a number.
      if (!name.match(member.key()).hasMatch() || !member.value().isDouble()) continue;
      const double number = member.value().toDouble();
      // This has to come before the clamp, which would pass NaN through unchanged.
      if (!std::isfinite(number)) continue;
      values.insert(member.key(), std::clamp(number, 0.0, maximum));
    }
    if (!values.isEmpty()) groups.insert(group.key(), values);
  }
  return groups;
}

// Unlike themePresetSkinColors, this does not fill in absent roles: a map holding just "accent"
// gives a palette with just "accent". A role that is present but malformed does take its fallback
// colour.
QVariantMap sanitizedSkinColors(const QVariantMap& colors, const QVariantMap& fallback) {
  QVariantMap result;
  for (const QString& role : paletteRoles()) {
    const auto stored = colors.constFind(role);
    if (stored != colors.cend()) result.insert(role, normalizedHexColor(stored->toString(), fallback.value(role).toString()));
  }
  // Reached with an empty result when the map had no known role, even if it held other keys; the
  // whole fallback palette then stands in.
  return result.isEmpty() ? fallback : result;
}

}  // namespace zarn::qtquick
