// The keyboard actions of the operator window: the fixed table of the 45
// actions with their titles, scopes, hotbar labels and default sequences,
// the twelve function-row actions, the older defaults that a stored
// shortcut may still carry, and the normalisation of one stored value.
//
// Every sequence is held as the canonical portable text of a QKeySequence
// ("Ctrl+Shift+T", "F5"); the empty text is no shortcut. Comparisons of
// sequence texts are exact. Constant data; any thread.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace zarn::qtquick {

// Action id to sequence text.
using ShortcutMap = QMap<QString, QString>;

struct ShortcutDefinition {
  const char* id;
  const char* title;
  const char* scope;  // "Global", "Main" or "Search"
  const char* defaultSequence;
  const char* hotbarLabel;  // nullptr for most actions
  const char* detail;
};

// The 45 actions in table order (the order of the shortcut rows).
const QList<ShortcutDefinition>& shortcutDefinitions();
// The definition of an action id; nullptr when the id names no action.
const ShortcutDefinition* findShortcutDefinition(const QString& actionId);

// Action id to default sequence, built afresh on every call.
ShortcutMap defaultShortcutTable();
// The twelve function-row actions, which hold F1 to F12 by default.
QStringList functionRowActionIds();

// "F1" to "F12" with no modifier.
bool isPlainFunctionKey(const QString& sequence);
// Quit's sequences, which no action may hold.
bool isReservedQuitSequence(const QString& sequence);
// The canonical portable text of a sequence text; empty when it does not
// parse to a sequence.
QString canonicalSequenceText(const QString& text);

// The current default when the stored text is the action's older default.
QString migrateLegacyShortcut(const QString& actionId, const QString& stored, const QString& currentDefault);
// One stored value made canonical, with the replacements and the legacy
// migration of older versions applied. Also reads a DJ profile's hotkeys.
QString normalizeStoredShortcut(const QString& actionId, const QString& stored, const QString& defaultSequence);
// One stored value of a shortcut group that this version wrote: made
// canonical only, so that the operator's own edits stay as accepted.
QString normalizeOwnStoredShortcut(const QString& stored, const QString& defaultSequence);

}  // namespace zarn::qtquick
