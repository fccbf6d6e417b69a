// The theme presets by id, built once per process on first use and kept
// until exit; the theme definitions are looked up here.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace zarn::qtquick {

// Each member of the presets object as a variant map under its key, its
// eight-digit colours in Qt's #AARRGGBB order.
QHash<QString, QVariantMap> buildThemePresetIndex(const QJsonObject& presets);

// The index of the preset catalogue; thread-safe, built once.
const QHash<QString, QVariantMap>& themePresetIndex();
// How many times the process built it (for the test of "once").
int themePresetIndexBuilds();

// One section (such as "darkSkin") of one preset, as in the index. Start-up
// reads one section only: it converts that alone unless the index exists.
QVariantMap themePresetSection(const QString& id, const QString& section);

// The preset's definition, else the "default" one.
QVariantMap themeDefinitionFromIndex(const QHash<QString, QVariantMap>& index, const QString& id);

}  // namespace zarn::qtquick
