// The native settings store as the settings records read and write it: the
// store's own conversions of a stored value, and the one write that leaves
// an unchanged key alone. GUI thread only; the store object belongs to the
// caller's pass.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace zarn::qtquick {

// Sets the key only when the stored value differs from `value` once it is
// converted to the new value's type. The INI format gives back text for
// numbers and booleans, a single text for a one-element list and nothing for
// an empty list; a plain comparison would rewrite those keys on every save.
// Lists and maps are compared element by element. Returns whether the key
// was written. No sync.
bool writeSettingIfChanged(QSettings& store, const QString& key, const QVariant& value);

// The store's conversions, with `current` standing in for a missing key.
// A text that is no number converts to 0, as the store does.
bool storedBool(const QSettings& store, const QString& key, bool current);
int storedInt(const QSettings& store, const QString& key, int current);
double storedDouble(const QSettings& store, const QString& key, double current);
QString storedText(const QSettings& store, const QString& key, const QString& current);
QStringList storedStringList(const QSettings& store, const QString& key, const QStringList& current);
// A stored value that is not a map leaves `current`.
QVariantMap storedMap(const QSettings& store, const QString& key, const QVariantMap& current);

// "#RRGGBB" in either case, trimmed; the upper-case form, or `current`.
QString storedColor(const QSettings& store, const QString& key, const QString& current);

}  // namespace zarn::qtquick
