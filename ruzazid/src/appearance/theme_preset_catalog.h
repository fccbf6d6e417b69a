// The theme presets: the built-in document ":/themes/presets.json" with the
// operator's own `*.json` files from the `themes` folders of the per-user
// configuration and data locations laid over it, keyed by preset id. Built
// once per process on first use (thread-safe) and kept until exit: files
// changed while the program runs count at the next start.
#pragma once

#include <QJsonObject>
#include <QStringList>

namespace zarn::qtquick {

// The user files of `folders` (each one's `themes` subfolder, at any depth)
// laid over the built-in presets, in folder order: later files replace
// earlier presets of the same id. A file over 1 MiB, unreadable, not a
// JSON object or without an acceptable preset is passed over.
QJsonObject mergeUserThemePresets(QJsonObject presets, const QStringList& folders);
// The fixed order of the built-in ids that are present, then the other ids
// in case-blind order, then "custom".
QStringList themePresetIdList(const QJsonObject& presets);
// 1 to 64 characters: an ASCII letter, then letters, digits, "_" or "-".
bool isValidThemePresetId(const QString& id);

// Ends the program when the built-in document is missing or not an object
// with "default".
QJsonObject loadThemePresetDocument();
const QJsonObject& themePresetCatalog();
QStringList themePresetCatalogIds();

}  // namespace zarn::qtquick
