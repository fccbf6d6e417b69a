// The `shortcuts` group of the native settings store: one key per action
// id holding its sequence text ("" when cleared), read into the current
// shortcut map at start-up with the repairs of a damaged function row, and
// written back by every save. GUI thread only.
//
// Every save also writes a marker key that names no action. A group without
// it was written by an older version, whose defaults and habits the reader
// repairs; a group with it holds only what this version accepted, which is
// read as stored.
#pragma once

#include <QSettings>

#include "hotkeys/hotkey_table.h"

namespace zarn::qtquick {

// The marker's key and value.
inline constexpr char kShortcutGroupMarkerKey[] = "shortcuts/zarnShortcutTable";
inline constexpr int kShortcutGroupMarkerValue = 2;

// The current shortcut map from the store; `defaults` is defaultShortcutTable().
// Never fails; writes nothing.
ShortcutMap readShortcutSettings(const QSettings& store, const ShortcutMap& defaults);
// Writes each action's key whose stored value differs, and the marker.
// Keys that name no action are left alone. No sync.
void writeShortcutSettings(QSettings& store, const ShortcutMap& shortcuts);

}  // namespace zarn::qtquick
