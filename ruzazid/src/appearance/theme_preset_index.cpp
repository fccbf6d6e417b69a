/*
 * Turns preset JSON into variant maps for Qt Quick, either the whole catalogue at once into a hash
 * shared by the process or one section by itself. Both routes pass through withQtColorOrder, so
 * the colours of a section are the same whichever route delivered it.
 */
#include "appearance/theme_preset_index.h"

#include <atomic>

#include "appearance/theme_colors.h"
#include "appearance/theme_preset_catalog.h"

namespace zarn::qtquick {
namespace {

std::atomic_int builds{0};

}  // namespace

// Definitions go to Qt Quick, which reads eight hexadecimal digits as
// #AARRGGBB: they carry Qt's order, while the documents keep #RRGGBBAA.
QHash<QString, QVariantMap> buildThemePresetIndex(const QJsonObject& presets) {
  QHash<QString, QVariantMap> index;
  for (auto member = presets.begin(); member != presets.end(); ++member) {
    index.insert(member.key(), withQtColorOrder(member.value().toObject().toVariantMap()).toMap());
  }
  return index;
}

const QHash<QString, QVariantMap>& themePresetIndex() {
  static const QHash<QString, QVariantMap> index = [] {
    builds.fetch_add(1);
    return buildThemePresetIndex(themePresetCatalog());
  }();
  return index;
}

int themePresetIndexBuilds() { return builds.load(); }

QVariantMap themePresetSection(const QString& id, const QString& section) {
  // The count rises before the build begins, so a caller that arrives during the build goes into
  // themePresetIndex() and waits there for the static to be ready.
  if (builds.load() > 0) return themePresetIndex().value(id).value(section).toMap();
  const QJsonValue value = themePresetCatalog().value(id).toObject().value(section);
  return withQtColorOrder(value.toObject().toVariantMap()).toMap();
}

QVariantMap themeDefinitionFromIndex(const QHash<QString, QVariantMap>& index, const QString& id) {
  const auto found = index.constFind(id);
  if (found != index.cend()) return found.value();
  // Without a "default" member the answer is an empty map.
  return index.value(QStringLiteral("default"));
}

}  // namespace zarn::qtquick
