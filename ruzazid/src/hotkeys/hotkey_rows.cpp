/*
 * Builds the rows for the shortcut list and the Hotkey Bar in one pass over the shortcut
 * definitions. Each definition yields a list row, and those holding a plain function key yield a
 * bar row too, which a final sort puts in key order.
 */
#include "hotkeys/hotkey_rows.h"

#include <QVariantMap>

#include <algorithm>

namespace zarn::qtquick {
namespace {

int functionKeyNumber(const QVariant& row) {
  bool ok = false;
  // Drops the leading "F" and compares numbers, since as text "F10" would come before "F2". A key
  // without a number gets 999 and goes last.
  const int number = row.toMap().value(QStringLiteral("key")).toString().mid(1).toInt(&ok, 10);
  return ok ? number : 999;
}

}  // namespace

HotkeyRowLists buildHotkeyRows(const ShortcutMap& shortcuts) {
  HotkeyRowLists lists;
  const QList<ShortcutDefinition>& definitions = shortcutDefinitions();
  lists.hotkeyRows.reserve(definitions.size());
  for (const ShortcutDefinition& definition : definitions) {
    const QString id = QLatin1String(definition.id);
    const QString title = QLatin1String(definition.title);
    // An id absent from the map gives an empty sequence, which then counts as modified against a
    // non-empty default.
    const QString sequence = shortcuts.value(id);
    lists.hotkeyRows.append(QVariantMap{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("scope"), QLatin1String(definition.scope)},
        {QStringLiteral("detail"), QLatin1String(definition.detail)},
        {QStringLiteral("sequence"), sequence},
        {QStringLiteral("modified"), sequence != QLatin1String(definition.defaultSequence)},
    });
    if (!isPlainFunctionKey(sequence)) continue;
    // The title stands in when no short label is set. F11 on toggleFullscreen reads "F11
    // Fullscreen", not "F11 Cycle window mode".
    const QString label = definition.hotbarLabel != nullptr ? QLatin1String(definition.hotbarLabel) : title;
    lists.functionKeyHotbarRows.append(QVariantMap{
        {QStringLiteral("key"), sequence},
        {QStringLiteral("label"), QStringLiteral("%1 %2").arg(sequence, label)},
        {QStringLiteral("title"), title},
        {QStringLiteral("id"), id},
    });
  }
  // Stable, so actions sharing a key stay in table order.
  std::stable_sort(lists.functionKeyHotbarRows.begin(), lists.functionKeyHotbarRows.end(),
                   [](const QVariant& a, const QVariant& b) { return functionKeyNumber(a) < functionKeyNumber(b); });
  return lists;
}

}  // namespace zarn::qtquick
