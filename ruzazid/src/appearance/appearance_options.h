// What the settings need of the appearance: the accepted id lists, the
// palette of a theme preset, the colour normaliser and the theme value
// sanitiser. Until the theme preset collection is read from its document,
// the collection holds only the built-in "default" preset. The lists are
// built once and never change; safe from any thread.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zarn::qtquick {

// First entry "system".
const QStringList& chromePresetIds();
// First entry "automatic".
const QStringList& chromeTextureIds();
const QStringList& chromeTrimIds();
// The ids of the theme presets in the collection.
const QStringList& themePresetIds();
// The theme preset ids followed by "custom".
const QStringList& skinPresetIds();

// The preset's palette, role to "#RRGGBB"; the palette of "default" for an
// id that is not a preset.
QVariantMap themePresetSkinColors(const QString& presetId);

// The trimmed text upper-cased when it is "#" and six hexadecimal digits,
// otherwise the fallback upper-cased.
QString normalizedHexColor(const QString& text, const QString& fallback);

// Group to (name to number): names start with a letter and go on with
// letters and digits, groups are objects, values finite numbers clamped to
// 0..maximum. Everything else is dropped.
QVariantMap sanitizedThemeValueMap(const QJsonObject& object, double maximum);

}  // namespace zarn::qtquick
