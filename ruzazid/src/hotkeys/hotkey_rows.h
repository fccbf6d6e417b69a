// The lists the interface shows of the current shortcut map: one row per
// action in table order, and one Hotkey Bar row per action that holds a
// plain function key, sorted by the key's number. Built afresh on every
// change, never edited in place.
#pragma once

#include <QVariantList>

#include "hotkeys/hotkey_table.h"

namespace zarn::qtquick {

struct HotkeyRowLists {
  // "id", "title", "scope", "detail", "sequence", "modified".
  QVariantList hotkeyRows;
  // "key", "label", "title", "id".
  QVariantList functionKeyHotbarRows;
};

// An action missing from the map counts as cleared.
HotkeyRowLists buildHotkeyRows(const ShortcutMap& shortcuts);

}  // namespace zarn::qtquick
