/*
 * Turns the stored "updates" group into a record whose mode, day and minutes are in range, and
 * writes a record back key by key. Reading corrects bad values in the record alone; the store
 * keeps them until the next write.
 */
#include "settings/update_settings.h"

#include <algorithm>

#include "settings/settings_store.h"

namespace zarn::qtquick {

UpdateSettings readUpdateSettings(const QSettings& store) {
  UpdateSettings s;
  s.enabled = storedBool(store, QStringLiteral("updates/enabled"), false);
  s.channel = storedText(store, QStringLiteral("updates/channel"), QStringLiteral("stable")).toLower();
  // Without a mode key the flag read above decides: enabled gives 1, otherwise 0.
  const int mode = storedInt(store, QStringLiteral("updates/checkMode"), s.enabled ? 1 : 0);
  // An unknown mode becomes 0, not the nearest bound: a stored 7 means manual, not weekly.
  s.checkMode = mode >= 0 && mode <= 3 ? mode : 0;
  s.checkDay = std::clamp(storedInt(store, QStringLiteral("updates/checkDay"), 1), 1, 7);
  s.checkMinutes = std::clamp(storedInt(store, QStringLiteral("updates/checkMinutes"), 600), 0, 1439);
  s.scheduleAnchor = store.value(QStringLiteral("updates/scheduleAnchor")).toDateTime();
  // Runs on the lower-case text, so a stored "Private" still counts as "private".
  if (s.channel != QLatin1String("private")) s.channel = QStringLiteral("stable");
  return s;
}

void writeUpdateSettings(QSettings& store, const UpdateSettings& s) {
  writeSettingIfChanged(store, QStringLiteral("updates/enabled"), s.checkMode != 0);
  writeSettingIfChanged(store, QStringLiteral("updates/channel"), s.channel);
  writeSettingIfChanged(store, QStringLiteral("updates/checkMode"), s.checkMode);
  writeSettingIfChanged(store, QStringLiteral("updates/checkDay"), s.checkDay);
  writeSettingIfChanged(store, QStringLiteral("updates/checkMinutes"), s.checkMinutes);
  writeSettingIfChanged(store, QStringLiteral("updates/scheduleAnchor"), s.scheduleAnchor);
}

}  // namespace zarn::qtquick
