#include "appearance/theme_preset_index.h"

#include <atomic>

#include "appearance/appearance_options.h"

namespace zarn::qtquick {
namespace {

std::atomic_int builds{0};

// The built-in presets as the theme catalogue will hand them over: each
// with its id and palette.
QJsonObject builtInThemePresets() {
  QJsonObject presets;
  for (const QString& id : themePresetIds()) {
    presets.insert(id, QJsonObject{{QStringLiteral("id"), id},
                                   {QStringLiteral("skin"), QJsonObject::fromVariantMap(themePresetSkinColors(id))}});
  }
  return presets;
}

}  // namespace

QHash<QString, QVariantMap> buildThemePresetIndex(const QJsonObject& presets) {
  QHash<QString, QVariantMap> index;
  for (auto member = presets.begin(); member != presets.end(); ++member)
    index.insert(member.key(), member.value().toObject().toVariantMap());
  return index;
}

const QHash<QString, QVariantMap>& themePresetIndex() {
  static const QHash<QString, QVariantMap> index = [] {
    builds.fetch_add(1);
    return buildThemePresetIndex(builtInThemePresets());
  }();
  return index;
}

int themePresetIndexBuilds() { return builds.load(); }

QVariantMap themeDefinitionFromIndex(const QHash<QString, QVariantMap>& index, const QString& id) {
  const auto found = index.constFind(id);
  if (found != index.cend()) return found.value();
  return index.value(QStringLiteral("default"));
}

}  // namespace zarn::qtquick
