/*
 * Reads and writes the appearance record in two forms, the native key store and the portable JSON
 * section. Both readers begin with a copy of the current record, lay the source's values over it
 * and force most of them into fixed words, the caller's id lists or a numeric range. The portable
 * reader depends on order: the theme base and skin presets are settled first, because they decide
 * which custom palette results. The writers normalize only the hover and animation words again and
 * otherwise write the fields as they stand.
 */
#include "settings/appearance_settings.h"

#include <QJsonValue>

#include <algorithm>
#include <array>
#include <cmath>

#include "appearance/appearance_options.h"
#include "settings/portable_members.h"
#include "settings/settings_store.h"

namespace zarn::qtquick {
namespace {

// Counted in UTF-16 units, as QString::size() does, not in visible characters.
constexpr int kProfileNameLimit = 80;

// The roles a custom palette is read back from.
constexpr std::array<const char*, 12> kCustomPaletteRoles{
    "canvas",      "surface",      "raised",       "selectionSurface", "border",        "textPrimary",
    "textSecondary", "accent",     "venueRegular", "geometryPin",      "geometryCurve", "geometryFill"};

// Pairs a portable accent name with its colour. The colour must be upper case, because
// accentNameForColor() raises its input to upper case before an exact comparison.
struct AccentName {
  const char* name;
  const char* color;
};
constexpr std::array<AccentName, 7> kAccentNames{{{"blue", "#0A84FF"},
                                                  {"green", "#30D158"},
                                                  {"pink", "#FF375F"},
                                                  {"orange", "#FF9F0A"},
                                                  {"purple", "#BF5AF2"},
                                                  {"silver", "#A8B0BC"},
                                                  {"teal", "#40C8E0"}}};

// Trimming comes first, so a name of blanks ends up empty and becomes "Default". With 81 units
// whose 80th opens a surrogate pair, the cut moves from 80 to 79 and the whole character goes.
QString profileNameFrom(const QString& stored) {
  QString name = stored.trimmed();
  if (name.size() > kProfileNameLimit) {
    int cut = kProfileNameLimit;
    // Never leave half of a surrogate pair.
    if (name[cut - 1].isHighSurrogate()) --cut;
    name.truncate(cut);
  }
  return name.isEmpty() ? QStringLiteral("Default") : name;
}

// The match is exact and case-sensitive. The fallback is not looked up itself, so an empty id list
// turns every id into the fallback.
QString oneOf(const QString& id, const QStringList& ids, const QString& fallback) {
  return ids.contains(id) ? id : fallback;
}

// A NaN would pass through std::clamp unchanged, since its comparisons are all false, so it has to
// be caught first. Infinity keeps the current value too instead of landing on a bound; the current
// value is returned without being clamped.
double clampedFinite(double value, double low, double high, double current) {
  return std::isfinite(value) ? std::clamp(value, low, high) : current;
}

}  // namespace

// Only the blanks are forgiven, not the case: " quick " gives "quick", but "Quick" gives "subtle".
QString normalizeAnimationMode(const QString& text) {
  const QString mode = text.trimmed();
  for (const char* accepted : {"off", "quick", "subtle", "standard", "long"}) {
    if (mode == QLatin1String(accepted)) return mode;
  }
  return QStringLiteral("subtle");
}

// Unlike the animation mode, the text is not trimmed, so " yes" becomes "always".
QString normalizeShowChromeUponHover(const QString& text) {
  if (text == QLatin1String("yes") || text == QLatin1String("no")) return text;
  return QStringLiteral("always");
}

// Names match case-sensitively after trimming. An empty name matches nothing and returns the
// fallback, which the portable reader relies on when the section has no accent at all.
QString accentColorForName(const QString& name, const QString& fallback) {
  const QString trimmed = name.trimmed();
  for (const AccentName& accent : kAccentNames) {
    if (trimmed == QLatin1String(accent.name)) return QString::fromLatin1(accent.color);
  }
  return fallback;
}

// This direction loses information: the record's default "#C7AC7D" has no name and comes out as
// "blue". The portable section therefore carries the exact colour beside the name, and its reader
// prefers the colour.
QString accentNameForColor(const QString& color) {
  const QString upper = color.toUpper();
  for (const AccentName& accent : kAccentNames) {
    if (upper == QLatin1String(accent.color)) return QString::fromLatin1(accent.name);
  }
  return QStringLiteral("blue");
}

// A missing key usually puts the current value through the same check as a stored one, so a
// current preset id that is no longer in the lists also ends at its default.
AppearanceSettings readAppearanceSettings(const QSettings& store, const AppearanceSettings& current,
                                          const AppearanceOptionIds& ids, const QVariantMap& defaultPalette) {
  AppearanceSettings settings = current;
  settings.profileName = profileNameFrom(storedText(store, QStringLiteral("profile/name"), current.profileName));
  const QString mode = storedText(store, QStringLiteral("appearance/mode"), current.appearanceMode);
  // An unknown stored mode turns into "system" here, while the portable reader ignores an unknown
  // one and keeps the current mode.
  settings.appearanceMode =
      mode == QLatin1String("light") || mode == QLatin1String("dark") ? mode : QStringLiteral("system");
  settings.showChromeUponHover = normalizeShowChromeUponHover(
      storedText(store, QStringLiteral("appearance/showChromeUponHover"), current.showChromeUponHover));
  settings.animationMode =
      normalizeAnimationMode(storedText(store, QStringLiteral("appearance/animationMode"), current.animationMode));
  settings.accentColor = storedColor(store, QStringLiteral("appearance/accentColor"), current.accentColor);
  settings.skinPreset = storedText(store, QStringLiteral("appearance/skinPreset"), current.skinPreset);
  settings.themeBasePreset = storedText(store, QStringLiteral("appearance/themeBasePreset"), QStringLiteral("default"));
  settings.skinPreset = oneOf(settings.skinPreset, ids.skinPresets, QStringLiteral("default"));
  settings.themeBasePreset = oneOf(settings.themeBasePreset, ids.themePresets, QStringLiteral("default"));
  // The store is as open to hand edits as the portable document: its maps
  // pass the same checks before they reach the palette and the theme.
  settings.customSkinColors =
      sanitizedSkinColors(storedMap(store, QStringLiteral("appearance/customSkinColors"), defaultPalette),
                          defaultPalette);
  settings.chromePreset = storedText(store, QStringLiteral("appearance/chromePreset"), current.chromePreset);
  settings.chromeTrim = storedText(store, QStringLiteral("appearance/chromeTrim"), current.chromeTrim);
  settings.chromeTexture = storedText(store, QStringLiteral("appearance/chromeTexture"), current.chromeTexture);
  // The current thickness serves twice: it replaces a missing key and is then clamped, and it is
  // the result when the stored number is not finite. A stored 0.2 gives 1.0, a stored 9 gives 5.0.
  settings.chromeThickness = clampedFinite(
      storedDouble(store, QStringLiteral("appearance/chromeThickness"), current.chromeThickness), 1.0, 5.0,
      current.chromeThickness);
  settings.chromeShading = clampedFinite(
      storedDouble(store, QStringLiteral("appearance/chromeShading"), current.chromeShading), 0.0, 1.0,
      current.chromeShading);
  // The map becomes a JSON object because the sanitizer shared with the portable reader takes one.
  // The numbers 10.0 here and 256.0 below must equal those passed there, or the same map would be
  // treated differently depending on its source.
  settings.themeEffects = sanitizedThemeValueMap(
      QJsonObject::fromVariantMap(storedMap(store, QStringLiteral("appearance/themeEffects"), current.themeEffects)),
      10.0);
  settings.themeComponentMetrics = sanitizedThemeValueMap(
      QJsonObject::fromVariantMap(
          storedMap(store, QStringLiteral("appearance/themeComponentMetrics"), current.themeComponentMetrics)),
      256.0);
  // The chrome ids are checked only after all three are read; the fallbacks equal the record's own
  // defaults.
  settings.chromePreset = oneOf(settings.chromePreset, ids.chromePresets, QStringLiteral("system"));
  settings.chromeTrim = oneOf(settings.chromeTrim, ids.chromeTrims, QStringLiteral("automatic"));
  settings.chromeTexture = oneOf(settings.chromeTexture, ids.chromeTextures, QStringLiteral("automatic"));
  return settings;
}

// The keys must stay the same as in readAppearanceSettings(). Presets, colours and numbers are not
// checked on the way out, so a bad value in the record reaches the store and is dealt with only at
// the next read.
void writeAppearanceSettings(QSettings& store, const AppearanceSettings& settings) {
  writeSettingIfChanged(store, QStringLiteral("profile/name"), settings.profileName);
  writeSettingIfChanged(store, QStringLiteral("appearance/mode"), settings.appearanceMode);
  writeSettingIfChanged(store, QStringLiteral("appearance/showChromeUponHover"),
                        normalizeShowChromeUponHover(settings.showChromeUponHover));
  writeSettingIfChanged(store, QStringLiteral("appearance/animationMode"),
                        normalizeAnimationMode(settings.animationMode));
  writeSettingIfChanged(store, QStringLiteral("appearance/accentColor"), settings.accentColor);
  writeSettingIfChanged(store, QStringLiteral("appearance/skinPreset"), settings.skinPreset);
  writeSettingIfChanged(store, QStringLiteral("appearance/themeBasePreset"), settings.themeBasePreset);
  writeSettingIfChanged(store, QStringLiteral("appearance/customSkinColors"), settings.customSkinColors);
  writeSettingIfChanged(store, QStringLiteral("appearance/chromePreset"), settings.chromePreset);
  writeSettingIfChanged(store, QStringLiteral("appearance/chromeTrim"), settings.chromeTrim);
  writeSettingIfChanged(store, QStringLiteral("appearance/chromeTexture"), settings.chromeTexture);
  writeSettingIfChanged(store, QStringLiteral("appearance/chromeThickness"), settings.chromeThickness);
  writeSettingIfChanged(store, QStringLiteral("appearance/chromeShading"), settings.chromeShading);
  writeSettingIfChanged(store, QStringLiteral("appearance/themeEffects"), settings.themeEffects);
  writeSettingIfChanged(store, QStringLiteral("appearance/themeComponentMetrics"), settings.themeComponentMetrics);
}

// Members the section lacks leave the current fields in place, though the preset ids and the two
// normalized words are checked even then.
AppearanceSettings readAppearancePortableSection(const QJsonObject& section, const AppearanceSettings& current,
                                                 const AppearanceOptionIds& ids, const ThemePaletteSource& palette) {
  AppearanceSettings settings = current;
  // Settled before anything else because the palette is fetched by this id further down; an id
  // outside the list must not reach that lookup.
  if (const auto base = portableString(section, QStringLiteral("themeBasePreset"))) settings.themeBasePreset = *base;
  settings.themeBasePreset = oneOf(settings.themeBasePreset, ids.themePresets, QStringLiteral("default"));

  if (const auto theme = portableString(section, QStringLiteral("theme"))) {
    if (*theme == QLatin1String("system") || *theme == QLatin1String("light") || *theme == QLatin1String("dark")) {
      settings.appearanceMode = *theme;
    }
  }
  // A present but unknown word does not keep the current choice: value_or() covers only a missing
  // value, and the normalizer then turns the unknown word into its default.
  settings.showChromeUponHover = normalizeShowChromeUponHover(
      portableString(section, QStringLiteral("showChromeUponHover")).value_or(current.showChromeUponHover));
  settings.animationMode =
      normalizeAnimationMode(portableString(section, QStringLiteral("animationMode")).value_or(current.animationMode));

  if (const auto skin = portableString(section, QStringLiteral("skinPreset"))) settings.skinPreset = *skin;
  settings.skinPreset = oneOf(settings.skinPreset, ids.skinPresets, QStringLiteral("default"));

  if (const auto preset = portableString(section, QStringLiteral("chromePreset"))) settings.chromePreset = *preset;
  if (const auto trim = portableString(section, QStringLiteral("chromeTrim"))) settings.chromeTrim = *trim;
  if (const auto texture = portableString(section, QStringLiteral("chromeTexture"))) settings.chromeTexture = *texture;
  settings.chromePreset = oneOf(settings.chromePreset, ids.chromePresets, QStringLiteral("system"));
  settings.chromeTrim = oneOf(settings.chromeTrim, ids.chromeTrims, QStringLiteral("automatic"));
  settings.chromeTexture = oneOf(settings.chromeTexture, ids.chromeTextures, QStringLiteral("automatic"));

  // Only an imported number is clamped, so 9 becomes 5.0; without one the current thickness stays
  // untouched.
  if (const auto thickness = portableFiniteNumber(section, QStringLiteral("chromeThickness"))) {
    settings.chromeThickness = std::clamp(*thickness, 1.0, 5.0);
  }
  if (const auto shading = portableFiniteNumber(section, QStringLiteral("chromeShading"))) {
    settings.chromeShading = std::clamp(*shading, 0.0, 1.0);
  }
  // A present member replaces the whole map and does not merge into it, so overrides it leaves out
  // are gone. An absent member keeps the current map.
  if (section.contains(QStringLiteral("themeEffects"))) {
    settings.themeEffects = sanitizedThemeValueMap(portableSection(section, QStringLiteral("themeEffects")), 10.0);
  }
  if (section.contains(QStringLiteral("themeComponentMetrics"))) {
    settings.themeComponentMetrics =
        sanitizedThemeValueMap(portableSection(section, QStringLiteral("themeComponentMetrics")), 256.0);
  }

  // Used twice: as the source of the custom palette and, below, of the accent colour. The accent
  // is read from it even when the skin preset is not "custom".
  const QJsonObject skin = portableSection(section, QStringLiteral("skin"));
  // A section that names neither the skin nor its palette (a hand-made file,
  // or none at all) says nothing about the custom palette: replacing it here
  // would lose it at the next save.
  const bool namesSkin = section.contains(QStringLiteral("skinPreset")) || section.contains(QStringLiteral("skin"));
  if (namesSkin) {
    // Calling an empty std::function would throw, so a missing source yields an empty palette, and
    // the colours below then have an empty text as their fallback.
    const QVariantMap basePalette = palette ? palette(settings.themeBasePreset) : QVariantMap();
    // This tests the settled preset, not the member. A section that holds only "skin" is thus
    // judged by the current preset: with "custom" its colours are taken, with another preset they
    // are ignored and the base palette is used.
    if (settings.skinPreset == QLatin1String("custom")) {
      QVariantMap entries;
      // Only the listed roles are picked up; other members are dropped. A role that is missing or
      // not a string is left out of the map, not filled in from the base palette.
      for (const char* role : kCustomPaletteRoles) {
        const QString name = QString::fromLatin1(role);
        const QJsonValue value = skin.value(name);
        if (value.isString()) entries.insert(name, normalizedHexColor(value.toString(), basePalette.value(name).toString()));
      }
      // One usable role is enough to avoid the base palette: a skin holding just "canvas" gives a
      // map with that single entry.
      settings.customSkinColors = entries.isEmpty() ? basePalette : entries;
    } else {
      settings.customSkinColors = basePalette;
    }
  }

  // The exact colour comes first, then the skin's accent, then the accent name, which can stand
  // for a colour that had no name. With "accent" set to "teal" and nothing else, the result is
  // "#40C8E0".
  const auto accentColor = portableString(section, QStringLiteral("accentColor"));
  const QJsonValue skinAccent = skin.value(QStringLiteral("accent"));
  // Once this text is not empty the choice is made: if it is no usable colour, the current accent
  // is the fallback, and neither the skin nor the name is tried.
  if (accentColor && !accentColor->isEmpty()) {
    settings.accentColor = normalizedHexColor(*accentColor, current.accentColor);
  } else if (skinAccent.isString()) {
    settings.accentColor = normalizedHexColor(skinAccent.toString(), current.accentColor);
  } else {
    settings.accentColor =
        accentColorForName(portableString(section, QStringLiteral("accent")).value_or(QString()), current.accentColor);
  }
  return settings;
}

// The section always names both the skin preset and the skin, so reading it back always replaces
// the custom palette. With a preset other than "custom" that palette is the base preset's, not the
// colours written here.
QJsonObject writeAppearancePortableSection(const AppearanceSettings& settings) {
  QJsonObject skin;
  // Every entry that converts to text is written, including roles the reader does not take back.
  for (auto entry = settings.customSkinColors.cbegin(); entry != settings.customSkinColors.cend(); ++entry) {
    if (entry.value().canConvert<QString>()) skin.insert(entry.key(), entry.value().toString());
  }
  // A palette with its own accent keeps it here, even if it differs from the accent colour. The
  // reader looks at "accentColor" first, so the two do not compete.
  if (!settings.customSkinColors.contains(QStringLiteral("accent"))) {
    skin.insert(QStringLiteral("accent"), settings.accentColor);
  }
  return QJsonObject{
      {QStringLiteral("theme"), settings.appearanceMode},
      {QStringLiteral("showChromeUponHover"), normalizeShowChromeUponHover(settings.showChromeUponHover)},
      {QStringLiteral("animationMode"), normalizeAnimationMode(settings.animationMode)},
      {QStringLiteral("accent"), accentNameForColor(settings.accentColor)},
      {QStringLiteral("accentColor"), settings.accentColor},
      {QStringLiteral("skinPreset"), settings.skinPreset},
      {QStringLiteral("themeBasePreset"), settings.themeBasePreset},
      {QStringLiteral("chromePreset"), settings.chromePreset},
      {QStringLiteral("chromeTrim"), settings.chromeTrim},
      {QStringLiteral("chromeTexture"), settings.chromeTexture},
      {QStringLiteral("chromeThickness"), settings.chromeThickness},
      {QStringLiteral("chromeShading"), settings.chromeShading},
      {QStringLiteral("themeEffects"), QJsonObject::fromVariantMap(settings.themeEffects)},
      {QStringLiteral("themeComponentMetrics"), QJsonObject::fromVariantMap(settings.themeComponentMetrics)},
      {QStringLiteral("skin"), skin},
  };
}

}  // namespace zarn::qtquick
