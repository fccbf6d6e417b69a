#include "settings/settings_store.h"

#include <QRegularExpression>

namespace zarn::qtquick {
namespace {

QStringList storedAsStringList(const QVariant& stored) {
  if (!stored.isValid()) return {};
  if (stored.metaType().id() == QMetaType::QString) return {stored.toString()};
  return stored.toStringList();
}

bool storedEquals(const QVariant& stored, const QVariant& value) {
  if (!stored.isValid()) return false;
  const QMetaType type = value.metaType();
  if (stored.metaType() == type) return stored == value;
  if (type.id() == QMetaType::QStringList) {
    // Only a text or a list of texts can stand for a list of texts.
    const int storedType = stored.metaType().id();
    if (storedType != QMetaType::QString && storedType != QMetaType::QVariantList) return false;
    return storedAsStringList(stored) == value.toStringList();
  }
  if (type.id() == QMetaType::QVariantMap) return false;
  if (stored.metaType().id() != QMetaType::QString) {
    QVariant converted = stored;
    return converted.convert(type) && converted == value;
  }
  // A text must be the very text the value writes: "1" is not the stored
  // form of true, and "0.50" not that of 0.5.
  QVariant written = value;
  return written.convert(QMetaType(QMetaType::QString)) && written.toString() == stored.toString();
}

}  // namespace

bool writeSettingIfChanged(QSettings& store, const QString& key, const QVariant& value) {
  if (store.contains(key) && storedEquals(store.value(key), value)) return false;
  store.setValue(key, value);
  return true;
}

bool storedBool(const QSettings& store, const QString& key, bool current) {
  return store.value(key, current).toBool();
}

int storedInt(const QSettings& store, const QString& key, int current) {
  return store.value(key, current).toInt();
}

double storedDouble(const QSettings& store, const QString& key, double current) {
  return store.value(key, current).toDouble();
}

QString storedText(const QSettings& store, const QString& key, const QString& current) {
  return store.value(key, current).toString();
}

QStringList storedStringList(const QSettings& store, const QString& key, const QStringList& current) {
  const QVariant stored = store.value(key);
  // The INI gives nothing back for an empty list: only then does the key's
  // presence need a second look.
  if (!stored.isValid()) return current.isEmpty() || store.contains(key) ? QStringList() : current;
  return storedAsStringList(stored);
}

QVariantMap storedMap(const QSettings& store, const QString& key, const QVariantMap& current) {
  const QVariant stored = store.value(key);
  if (stored.metaType().id() != QMetaType::QVariantMap) return current;
  return stored.toMap();
}

QString storedColor(const QSettings& store, const QString& key, const QString& current) {
  static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
  const QString text = store.value(key, current).toString().trimmed();
  return pattern.match(text).hasMatch() ? text.toUpper() : current;
}

}  // namespace zarn::qtquick
