/*
 * Turns the stored shortcut texts into a usable map and writes such a map back. Reading goes in a
 * fixed order: normalise each value, restore the function row if it is damaged, then settle the
 * singer drawer against the repaired result. The marker read first decides how strictly old habits
 * are corrected, and saving sets it, so the next read takes the values as accepted ones.
 */
#include "hotkeys/shortcut_settings.h"

#include <QSet>

#include "settings/settings_store.h"

namespace zarn::qtquick {
namespace {

QString shortcutKey(const QString& actionId) { return QStringLiteral("shortcuts/") + actionId; }

// Two function-row actions on one plain function key.
bool functionRowHasDuplicate(const ShortcutMap& shortcuts) {
  // Holds the plain function keys met so far. Cleared actions and keys with modifiers are skipped,
  // so two cleared actions are no duplicate.
  QSet<QString> seen;
  for (const QString& id : functionRowActionIds()) {
    const QString value = shortcuts.value(id);
    if (!isPlainFunctionKey(value)) continue;
    if (seen.contains(value)) return true;
    seen.insert(value);
  }
  return false;
}

// Older versions moved the theme editor and the panel mode off the function
// row; either away from its default means the row was left half moved.
bool olderRowLayoutLeft(const ShortcutMap& shortcuts, const ShortcutMap& defaults) {
  for (const char* id : {"toggleThemeEditor", "toggleRuzazidPanelMode"}) {
    const QString action = QLatin1String(id);
    if (shortcuts.value(action) != defaults.value(action)) return true;
  }
  return shortcuts.value(QStringLiteral("showRemoteSingerManagement")) == QLatin1String("F6");
}

}  // namespace

// A missing marker reads as 0, below 2, and so selects the legacy path. The result has exactly the
// ids in `defaults`.
ShortcutMap readShortcutSettings(const QSettings& store, const ShortcutMap& defaults) {
  // A later version's marker also means edits an operator accepted.
  const bool ownGroup = store.value(QLatin1String(kShortcutGroupMarkerKey)).toInt() >= kShortcutGroupMarkerValue;
  ShortcutMap shortcuts;
  for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
    const QString stored = storedText(store, shortcutKey(it.key()), it.value());
    shortcuts.insert(it.key(), ownGroup ? normalizeOwnStoredShortcut(stored, it.value())
                                        : normalizeStoredShortcut(it.key(), stored, it.value()));
  }

  // The duplicate check applies to both kinds of group: two row actions on F5 reset the whole row,
  // not just one of them.
  if ((!ownGroup && olderRowLayoutLeft(shortcuts, defaults)) || functionRowHasDuplicate(shortcuts)) {
    QStringList reset = functionRowActionIds();
    reset << QStringLiteral("toggleThemeEditor") << QStringLiteral("showRemoteSingerManagement");
    for (const QString& id : reset) shortcuts.insert(id, defaults.value(id));
  }

  // Runs after the row reset, which may have changed the theme editor's key.
  const QString drawer = QStringLiteral("toggleSingerDrawer");
  const QString drawerValue = shortcuts.value(drawer);
  if (drawerValue == shortcuts.value(QStringLiteral("toggleThemeEditor")) ||
      drawerValue == shortcuts.value(QStringLiteral("showMediaSettings"))) {
    shortcuts.insert(drawer, defaults.value(drawer));
  }
  return shortcuts;
}

void writeShortcutSettings(QSettings& store, const ShortcutMap& shortcuts) {
  for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it) {
    // Ids outside the table never reach the store.
    if (findShortcutDefinition(it.key()) == nullptr) continue;
    writeSettingIfChanged(store, shortcutKey(it.key()), it.value());
  }
  writeSettingIfChanged(store, QLatin1String(kShortcutGroupMarkerKey), kShortcutGroupMarkerValue);
}

}  // namespace zarn::qtquick
