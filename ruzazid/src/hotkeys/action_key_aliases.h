// Learned action keys: keyboards whose top row sends volume, media,
// brightness or launch keys instead of F1 to F12. A learned key (the
// portable text of the whole pressed combination, "Media Play" or
// "Ctrl+Media Play") is an alias of one plain function key. This holds the
// keys that can be learned, their display labels and the `actionKeyAliases`
// group of the native settings store. GUI thread only.
#pragma once

#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>

class QKeyEvent;

namespace zarn::qtquick {

// Learned-key text to "F1".."F12".
using ActionKeyAliasMap = QMap<QString, QString>;

// "F1".."F12" for 0..11; empty otherwise.
QString functionKeyName(int index);
// The 40 keys (Qt key codes, modifiers left out) that a press may teach.
bool isLearnableActionKey(int key);
// The 40 keys' portable names and "Keyboard Light On/Off": the names the
// store accepts ("WLAN" is read as Qt's "Wireless").
const QStringList& learnableActionKeyNames();
// The shorter label of a few keys; every other name is its own label.
QString actionKeyDisplayLabel(const QString& learnedKey);
// The portable text of the press's key with its modifiers.
QString learnedKeyText(const QKeyEvent& event);

// Reads the group; entries whose key is no learnable name or whose target
// is no plain function key are skipped.
ActionKeyAliasMap readActionKeyAliases(const QSettings& store);
// Replaces the group by the entries that pass the same tests, keys
// percent-encoded (the store would take a "/" for a group separator).
void writeActionKeyAliases(QSettings& store, const ActionKeyAliasMap& aliases);

}  // namespace zarn::qtquick
