/*
 * Decides which keys may stand in for function keys and keeps those aliases in the settings store.
 * Reading and writing both pass each pair through acceptedEntry, so the same name and target rules
 * hold in both directions. Names are percent-encoded on the way into the store and decoded on the
 * way out. Both functions use group paths relative to the store's current group, so they must be
 * called with no group open.
 */
#include "hotkeys/action_key_aliases.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>
#include <array>

#include "hotkeys/hotkey_table.h"

namespace zarn::qtquick {
namespace {

// The size is fixed at 40: with fewer entries the rest would be filled with zeros, and key code 0
// would then count as learnable. Change the size and kLearnableNames along with the list.
constexpr std::array<int, 40> kLearnableKeys = {
    Qt::Key_VolumeDown,          Qt::Key_VolumeMute,         Qt::Key_VolumeUp,
    Qt::Key_MediaPlay,           Qt::Key_MediaStop,          Qt::Key_MediaPrevious,
    Qt::Key_MediaNext,           Qt::Key_MediaRecord,        Qt::Key_MediaPause,
    Qt::Key_MediaTogglePlayPause, Qt::Key_LaunchMail,        Qt::Key_LaunchMedia,
    Qt::Key_Launch0,             Qt::Key_Launch1,            Qt::Key_Launch2,
    Qt::Key_Launch3,             Qt::Key_Launch4,            Qt::Key_Launch5,
    Qt::Key_Launch6,             Qt::Key_Launch7,            Qt::Key_Launch8,
    Qt::Key_Launch9,             Qt::Key_LaunchA,            Qt::Key_LaunchB,
    Qt::Key_LaunchC,             Qt::Key_LaunchD,            Qt::Key_LaunchE,
    Qt::Key_LaunchF,             Qt::Key_LaunchG,            Qt::Key_LaunchH,
    Qt::Key_MonBrightnessUp,     Qt::Key_MonBrightnessDown,  Qt::Key_KeyboardBrightnessUp,
    Qt::Key_KeyboardBrightnessDown, Qt::Key_Display,         Qt::Key_Bluetooth,
    Qt::Key_WLAN,                Qt::Key_TouchpadToggle,     Qt::Key_TouchpadOn,
    Qt::Key_TouchpadOff,
};

// Qt's own portable names: Qt::Key_WLAN is written "Wireless".
const char* const kLearnableNames[] = {
    "Volume Down", "Volume Mute", "Volume Up", "Media Play", "Media Stop", "Media Previous", "Media Next",
    "Media Record", "Media Pause", "Toggle Media Play/Pause", "Launch Mail", "Launch Media", "Launch (0)",
    "Launch (1)", "Launch (2)", "Launch (3)", "Launch (4)", "Launch (5)", "Launch (6)", "Launch (7)",
    "Launch (8)", "Launch (9)", "Launch (A)", "Launch (B)", "Launch (C)", "Launch (D)", "Launch (E)",
    "Launch (F)", "Launch (G)", "Launch (H)", "Monitor Brightness Up", "Monitor Brightness Down",
    "Keyboard Brightness Up", "Keyboard Brightness Down", "Display", "Bluetooth", "Wireless", "Touchpad Toggle",
    "Touchpad On", "Touchpad Off", "Keyboard Light On/Off",
};

// Reader and writer must agree on this name; changing it leaves saved aliases behind unread.
constexpr char kGroup[] = "actionKeyAliases";

// The key and target as the store's entries must be; empty key when not.
std::pair<QString, QString> acceptedEntry(const QString& key, const QString& target) {
  // Surrounding spaces are dropped from both parts, but the name must then match the list exactly,
  // case included.
  QString name = key.trimmed();
  // The Wi-Fi key under the name other writers give it.
  if (name == QLatin1String("WLAN")) name = QStringLiteral("Wireless");
  // The target's case is forgiven: " f5 " becomes "F5" before isPlainFunctionKey sees it.
  const QString functionKey = target.trimmed().toUpper();
  if (!learnableActionKeyNames().contains(name) ||
      QKeySequence::fromString(name, QKeySequence::PortableText).isEmpty() || !isPlainFunctionKey(functionKey)) {
    return {};
  }
  return {name, functionKey};
}

}  // namespace

// Takes a zero-based index: 0 gives "F1" and 11 gives "F12".
QString functionKeyName(int index) {
  if (index < 0 || index > 11) return {};
  return QStringLiteral("F%1").arg(index + 1);
}

bool isLearnableActionKey(int key) {
  return std::find(kLearnableKeys.begin(), kLearnableKeys.end(), key) != kLearnableKeys.end();
}

const QStringList& learnableActionKeyNames() {
  // Built once, on the first call. The returned reference stays valid for the rest of the run.
  static const QStringList names = [] {
    QStringList list;
    for (const char* name : kLearnableNames) list.append(QLatin1String(name));
    return list;
  }();
  return names;
}

QString actionKeyDisplayLabel(const QString& learnedKey) {
  static const QMap<QString, QString> labels = {
      {QStringLiteral("Toggle Media Play/Pause"), QStringLiteral("Media Play/Pause")},
      {QStringLiteral("Monitor Brightness Up"), QStringLiteral("Brightness Up")},
      {QStringLiteral("Monitor Brightness Down"), QStringLiteral("Brightness Down")},
      {QStringLiteral("Keyboard Light On/Off"), QStringLiteral("Keyboard Light")},
      {QStringLiteral("Display"), QStringLiteral("Display Switch")},
      {QStringLiteral("Wireless"), QStringLiteral("Wi-Fi")},
  };
  // The second argument is the fallback, so a name without an entry comes back unchanged.
  return labels.value(learnedKey, learnedKey);
}

QString learnedKeyText(const QKeyEvent& event) {
  return QKeySequence(event.keyCombination()).toString(QKeySequence::PortableText);
}

ActionKeyAliasMap readActionKeyAliases(const QSettings& store) {
  // QSettings::beginGroup is not const; a copy of the key list does it.
  ActionKeyAliasMap aliases;
  // allKeys lists full paths such as "actionKeyAliases/Media%20Play"; the prefix picks out this
  // group and is then cut off.
  const QString prefix = QLatin1String(kGroup) + QLatin1Char('/');
  for (const QString& key : store.allKeys()) {
    if (!key.startsWith(prefix)) continue;
    const QString encoded = key.mid(prefix.size());
    // A further slash means a nested group. A slash within a name is stored as %2F and so does not
    // appear here.
    if (encoded.contains(QLatin1Char('/'))) continue;
    // "Toggle%20Media%20Play%2FPause" decodes to "Toggle Media Play/Pause".
    const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toUtf8()));
    const auto [learned, target] = acceptedEntry(name, store.value(key).toString());
    // Entries stored as "WLAN" and as "Wireless" meet under one name, and the one read later wins.
    if (!learned.isEmpty()) aliases.insert(learned, target);
  }
  return aliases;
}

void writeActionKeyAliases(QSettings& store, const ActionKeyAliasMap& aliases) {
  QMap<QString, QString> entries;
  for (auto it = aliases.cbegin(); it != aliases.cend(); ++it) {
    const auto [learned, target] = acceptedEntry(it.key(), it.value());
    // Percent-encoded bytes are plain ASCII, so Latin-1 loses nothing. The encoded name is the map
    // key so that it can be compared with the stored keys.
    if (!learned.isEmpty()) entries.insert(QString::fromLatin1(learned.toUtf8().toPercentEncoding()), target);
  }
  // Rewriting an unchanged group would touch the file on every save.
  QMap<QString, QString> stored;
  // Inside the group, allKeys gives names without the prefix, the same form as the keys of
  // entries.
  store.beginGroup(QLatin1String(kGroup));
  for (const QString& key : store.allKeys()) stored.insert(key, store.value(key).toString());
  store.endGroup();
  // Compares raw stored text, so a stored "f5" differs from "F5" and causes a rewrite.
  if (stored == entries) return;

  // Clears aliases that are no longer in the map, which setValue alone would leave. It must run
  // before beginGroup, since remove takes its name relative to the open group. With no accepted
  // entries the group is simply gone.
  store.remove(QLatin1String(kGroup));
  store.beginGroup(QLatin1String(kGroup));
  for (auto it = entries.cbegin(); it != entries.cend(); ++it) store.setValue(it.key(), it.value());
  store.endGroup();
}

}  // namespace zarn::qtquick
