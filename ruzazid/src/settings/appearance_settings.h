// The appearance settings record: light, dark or system mode, animation
// mode, accent colour, skin and theme base preset with the custom palette,
// the panel chrome and the theme's effect and metric overrides, and beside
// them the loaded DJ profile's name. Native group `appearance` plus
// "profile/name"; portable section "appearance". Pure value functions;
// the native ones use the caller's store object.
#pragma once

#include <QJsonObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace zarn::qtquick {

struct AppearanceSettings {
  QString profileName = QStringLiteral("Default");
  QString appearanceMode = QStringLiteral("system");
  QString animationMode = QStringLiteral("subtle");
  QString accentColor = QStringLiteral("#C7AC7D");
  QString skinPreset = QStringLiteral("default");
  QString themeBasePreset = QStringLiteral("default");
  QVariantMap customSkinColors;
  QString chromePreset = QStringLiteral("system");
  QString chromeTrim = QStringLiteral("automatic");
  QString chromeTexture = QStringLiteral("automatic");
  double chromeThickness = 1.0;
  double chromeShading = 0.35;
  QVariantMap themeEffects;
  QVariantMap themeComponentMetrics;
  QString showChromeUponHover = QStringLiteral("always");
};

// The id lists the preset and chrome fields must belong to.
struct AppearanceOptionIds {
  QStringList themePresets;
  QStringList skinPresets;
  QStringList chromePresets;
  QStringList chromeTrims;
  QStringList chromeTextures;
};

// Turns a theme preset id into its palette (role to colour text).
using ThemePaletteSource = std::function<QVariantMap(const QString&)>;

// Never fails: a missing or unusable key keeps the current field, except
// the theme base preset ("default") and the custom palette (the given
// palette of "default").
AppearanceSettings readAppearanceSettings(const QSettings& store, const AppearanceSettings& current,
                                          const AppearanceOptionIds& ids, const QVariantMap& defaultPalette);
void writeAppearanceSettings(QSettings& store, const AppearanceSettings& settings);

// The profile name is neither read nor written here.
AppearanceSettings readAppearancePortableSection(const QJsonObject& section, const AppearanceSettings& current,
                                                 const AppearanceOptionIds& ids, const ThemePaletteSource& palette);
QJsonObject writeAppearancePortableSection(const AppearanceSettings& settings);

// "off", "quick", "subtle", "standard" and "long" after trimming; else
// "subtle".
QString normalizeAnimationMode(const QString& text);
// Exactly "yes" or "no"; else "always".
QString normalizeShowChromeUponHover(const QString& text);
// The accent names of the portable document.
QString accentColorForName(const QString& name, const QString& fallback);
// "blue" for a colour that has no name.
QString accentNameForColor(const QString& color);

}  // namespace zarn::qtquick
