// The fixed choices of the appearance: the accepted chrome preset, texture
// and trim ids with their picker rows and trim colours, the theme preset
// ids, the palette of a preset as the operator state hands it out, and the
// sanitiser of the operator's effect and metric overrides. The id lists
// are built once and never change; safe from any thread.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "appearance/hex_color.h"

namespace zarn::qtquick {

// First entry "system".
const QStringList& chromePresetIds();
// First entry "automatic".
const QStringList& chromeTextureIds();
const QStringList& chromeTrimIds();
// Rows of `id` and `title` for the pickers.
QVariantList chromePresetOptions();
QVariantList chromeTextureOptions();
QVariantList chromeTrimOptions();
// The trim's own colour; the accent for "automatic" and any other trim.
QString chromeTrimColor(const QString& trim, const QString& accent);

// The ids the preset collection holds.
QStringList themePresetIds();
// The picker's ids: the collection in its order, then "custom".
QStringList skinPresetIds();

// The fifteen palette roles, in order.
const QStringList& paletteRoles();
// The palette of the built-in "default" preset (venue colour "#227BD2").
const QVariantMap& builtInDefaultPalette();
// The preset's palette, role to "#RRGGBB", a missing or malformed role
// taking the built-in default's colour; the palette of "default" for an id
// that is not a preset.
QVariantMap themePresetSkinColors(const QString& presetId);

// Group to (name to number): names start with a letter and go on with
// letters and digits, groups are objects, values finite numbers clamped to
// 0..maximum. Everything else is dropped, and so is a group left empty.
QVariantMap sanitizedThemeValueMap(const QJsonObject& object, double maximum);
// The custom palette as it may be stored: the known roles present, each a
// valid colour or the fallback palette's; the fallback palette when no
// known role is there.
QVariantMap sanitizedSkinColors(const QVariantMap& colors, const QVariantMap& fallback);

}  // namespace zarn::qtquick
