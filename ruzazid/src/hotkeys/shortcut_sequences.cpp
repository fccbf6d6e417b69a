/*
 * Flattens a script or C++ value into one list of portable key texts. Lists are walked
 * recursively, a single value becomes zero or more key sequences, and each sequence is followed at
 * once by its remembered aliases, then its unsaved ones. One shared list runs through the whole
 * walk, so a text keeps the place where it first appeared.
 */
#include "hotkeys/shortcut_sequences.h"

#include <QJSValue>
#include <QKeySequence>

namespace zarn::qtquick {
namespace {

void appendOnce(QStringList& list, const QString& text) {
  if (!text.isEmpty() && !list.contains(text)) list.append(text);
}

// The maps run from learned key to sequence, so finding the aliases means scanning the values;
// several keys may match.
void appendAliasesOf(QStringList& list, const QString& sequence, const ActionKeyAliasMap& aliases) {
  for (auto it = aliases.cbegin(); it != aliases.cend(); ++it)
    if (it.value() == sequence) appendOnce(list, it.key());
}

// A number can yield several bindings or none; the other kinds yield one sequence, possibly empty.
QList<QKeySequence> sequencesOf(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return QKeySequence::keyBindings(static_cast<QKeySequence::StandardKey>(value.toInt()));
    case QMetaType::QKeySequence:
      return {value.value<QKeySequence>()};
    default:
      return {QKeySequence::fromString(value.toString(), QKeySequence::PortableText)};
  }
}

void expandInto(QStringList& list, const QVariant& input, const ActionKeyAliasMap& remembered,
                const ActionKeyAliasMap& unsaved) {
  // A script array shows itself as a list only after this unwrapping.
  const QVariant value =
      input.userType() == qMetaTypeId<QJSValue>() ? input.value<QJSValue>().toVariant() : input;
  if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
    for (const QVariant& element : value.toList()) expandInto(list, element, remembered, unsaved);
    return;
  }
  for (const QKeySequence& sequence : sequencesOf(value)) {
    // Unset entries end here, before an alias lookup on empty text.
    if (sequence.isEmpty()) continue;
    const QString text = sequence.toString(QKeySequence::PortableText);
    appendOnce(list, text);
    appendAliasesOf(list, text, remembered);
    appendAliasesOf(list, text, unsaved);
  }
}

}  // namespace

QStringList expandShortcutSequences(const QVariant& sequences, const ActionKeyAliasMap& remembered,
                                    const ActionKeyAliasMap& unsaved, bool aliasesOnly) {
  QStringList list;
  if (aliasesOnly) return list;
  expandInto(list, sequences, remembered, unsaved);
  return list;
}

}  // namespace zarn::qtquick
