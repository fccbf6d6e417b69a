// The key list of one interface shortcut object: its sequences in portable
// text, each followed by the learned keys that alias it, so that an action
// on "F5" also answers to the media key learned for F5.
#pragma once

#include <QStringList>
#include <QVariant>

#include "hotkeys/action_key_aliases.h"

namespace zarn::qtquick {

// `sequences` is a text, a key sequence, a standard key number (expanded
// to the platform's bindings) or a list of those, possibly still a script
// value. Texts appear once each, in order. With `aliasesOnly` the list is
// empty: those shortcut objects stand beside actions that carry their own
// key, and learned keys reach the key filter before any shortcut.
QStringList expandShortcutSequences(const QVariant& sequences, const ActionKeyAliasMap& remembered,
                                    const ActionKeyAliasMap& unsaved, bool aliasesOnly);

}  // namespace zarn::qtquick
