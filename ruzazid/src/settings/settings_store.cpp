/*
 * Reads typed values from QSettings with a fallback, and writes a value only when the stored one
 * differs. A store may hand a value back in another type than was written, as INI files do with
 * numbers and booleans that return as text. storedEquals allows for this by comparing in terms of
 * the expected type, calling itself for the elements of lists and maps, while two helpers restore
 * lists that came back as a single value or as nothing.
 */
#include "settings/settings_store.h"

#include <QRegularExpression>

namespace zarn::qtquick {
namespace {

// An INI file gives a list of one text back as the bare text, so "a" has to become ["a"] again.
QStringList storedAsStringList(const QVariant& stored) {
  if (!stored.isValid()) return {};
  if (stored.metaType().id() == QMetaType::QString) return {stored.toString()};
  return stored.toStringList();
}

QVariantList storedAsList(const QVariant& stored) {
  if (!stored.isValid()) return {};
  if (stored.metaType().id() == QMetaType::QVariantList) return stored.toList();
  if (stored.metaType().id() == QMetaType::QStringList) {
    QVariantList list;
    for (const QString& text : stored.toStringList()) list.append(text);
    return list;
  }
  // A list of one element can come back as that element alone, so any other single value is
  // wrapped.
  return {stored};
}

bool storedEquals(const QVariant& stored, const QVariant& value) {
  const QMetaType type = value.metaType();
  // The types are compared as well, because QVariant's own == can call values of different numeric
  // types equal, such as int 1 and double 1.0.
  if (stored.isValid() && stored.metaType() == type && stored == value) return true;
  if (type.id() == QMetaType::QVariantList) {
    // Element by element, each as the store gives it back.
    const QVariantList expected = value.toList();
    const QVariantList actual = storedAsList(stored);
    if (actual.size() != expected.size()) return false;
    for (qsizetype i = 0; i < expected.size(); ++i)
      if (!storedEquals(actual.at(i), expected.at(i))) return false;
    return true;
  }
  // An empty list comes back as an invalid value, which is therefore its stored form. Without this
  // line an empty list would be written again on every save.
  if (type.id() == QMetaType::QStringList && !stored.isValid()) return value.toStringList().isEmpty();
  if (!stored.isValid()) return false;
  if (stored.metaType() == type) return stored == value;
  if (type.id() == QMetaType::QStringList) {
    // Only a text or a list of texts can stand for a list of texts.
    const int storedType = stored.metaType().id();
    if (storedType != QMetaType::QString && storedType != QMetaType::QVariantList) return false;
    return storedAsStringList(stored) == value.toStringList();
  }
  if (type.id() == QMetaType::QVariantMap) {
    if (stored.metaType().id() != QMetaType::QVariantMap) return false;
    const QVariantMap expected = value.toMap();
    const QVariantMap actual = stored.toMap();
    // With equal sizes, finding every expected key proves that the store holds no extra one.
    if (actual.size() != expected.size()) return false;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
      const auto found = actual.constFind(it.key());
      if (found == actual.cend() || !storedEquals(found.value(), it.value())) return false;
    }
    return true;
  }
  if (stored.metaType().id() != QMetaType::QString) {
    // convert changes the variant in place, hence the copy. A stored 64-bit 5 matches an expected
    // int 5 this way.
    QVariant converted = stored;
    return converted.convert(type) && converted == value;
  }
  // A text must be the very text the value writes: "1" is not the stored
  // form of true, and "0.50" not that of 0.5.
  QVariant written = value;
  // Doubles are matched by their shortest text: 2.0 matches a stored "2" but not "2.0", which
  // would be written anew.
  return written.convert(QMetaType(QMetaType::QString)) && written.toString() == stored.toString();
}

}  // namespace

bool writeSettingIfChanged(QSettings& store, const QString& key, const QVariant& value) {
  // The contains test matters for empty lists: storedEquals takes an absent value as equal to one,
  // so without it an empty list would never be stored and readers would fall back to their
  // default. False means that nothing had to be written.
  if (store.contains(key) && storedEquals(store.value(key), value)) return false;
  store.setValue(key, value);
  return true;
}

bool storedBool(const QSettings& store, const QString& key, bool current) {
  // Stored text follows QVariant's rule: empty text, "0" and "false" are false, and other text,
  // even "no", is true.
  return store.value(key, current).toBool();
}

int storedInt(const QSettings& store, const QString& key, int current) {
  // The fallback serves only an absent key. Text that is no number gives 0, so a caller with a
  // range has to clamp the result.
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
  // An absent key gives an invalid variant, whose type differs too, so one test covers both cases.
  if (stored.metaType().id() != QMetaType::QVariantMap) return current;
  return stored.toMap();
}

QString storedColor(const QSettings& store, const QString& key, const QString& current) {
  static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
  const QString text = store.value(key, current).toString().trimmed();
  // Exactly six hex digits are needed: " #d29922 " gives "#D29922", while "#abc" gives the
  // fallback unchanged.
  return pattern.match(text).hasMatch() ? text.toUpper() : current;
}

}  // namespace zarn::qtquick
