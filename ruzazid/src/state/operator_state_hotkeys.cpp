// The operator state's keyboard: the shortcut map with its edits and the
// rows the interface shows, the Hotkey Bar's visibility, and the learning of
// a function row that sends media or brightness keys, whose two key hooks
// the application event filter calls before any other key handling.
#include <QKeyEvent>
#include <QKeySequence>

#include "hotkeys/hotkey_rows.h"
#include "hotkeys/shortcut_sequences.h"
#include "hotkeys/shortcut_settings.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {
namespace {

// The learning index runs from 0 to this length minus 1, and -1 means no pass is running.
// actionKeyLearningProgress spells its 12 out in the text, so a change here has to be made there
// too.
constexpr int kFunctionRowLength = 12;

// The range test relies on Qt numbering F1 to F12 without gaps.
bool isFunctionKeyCode(int key) { return key >= Qt::Key_F1 && key <= Qt::Key_F12; }

// Compares the parsed sequences instead of the texts, so that two spellings of one shortcut, such
// as "ctrl+f" and "Ctrl+F", count as equal.
bool sequencesEqual(const QString& a, const QString& b) {
  return QKeySequence::fromString(a, QKeySequence::PortableText) ==
         QKeySequence::fromString(b, QKeySequence::PortableText);
}

}  // namespace

// ---- Settings ----

void ZarnQtQuickOperatorState::fillDefaultShortcutTable() { shortcuts_ = defaultShortcutTable(); }

// Session aliases are not touched here, and neither are the displayed rows: they show the former
// map until rebuildHotkeyRows runs.
void ZarnQtQuickOperatorState::loadHotkeySettings(const QSettings& store) {
  shortcuts_ = readShortcutSettings(store, defaultShortcutTable());
  rememberedActionKeyAliases_ = readActionKeyAliases(store);
}

// Aliases that were assigned without "remember" sit in unsavedActionKeyAliases_ and are left out,
// so they end with the session.
void ZarnQtQuickOperatorState::writeHotkeySettings(QSettings& store) const {
  writeShortcutSettings(store, shortcuts_);
  writeActionKeyAliases(store, rememberedActionKeyAliases_);
}

// Both row lists are derived from shortcuts_, so code that edits the map has to call this before
// it emits changed(), or the interface reads stale rows.
void ZarnQtQuickOperatorState::rebuildHotkeyRows() {
  HotkeyRowLists lists = buildHotkeyRows(shortcuts_);
  hotkeyRows_ = std::move(lists.hotkeyRows);
  functionKeyHotbarRows_ = std::move(lists.functionKeyHotbarRows);
}

// ---- Shortcut editing ----

QString ZarnQtQuickOperatorState::hotkeySequence(const QString& actionId) const {
  return shortcuts_.value(actionId);
}

QStringList ZarnQtQuickOperatorState::shortcutSequences(const QVariant& sequences, bool aliasesOnly) const {
  return expandShortcutSequences(sequences, rememberedActionKeyAliases_, unsavedActionKeyAliases_, aliasesOnly);
}

// An unknown action is ignored without a message, and blank text clears the shortcut. Other text
// has to pass three checks: it parses, it is not reserved for Quit, and no other action holds it.
// A refusal changes the status text and leaves the map as it was.
void ZarnQtQuickOperatorState::setHotkeySequence(const QString& actionId, const QString& sequence) {
  const auto current = shortcuts_.constFind(actionId);
  if (current == shortcuts_.cend()) return;
  const QString trimmed = sequence.trimmed();
  QString value;
  if (!trimmed.isEmpty()) {
    value = canonicalSequenceText(trimmed);
    if (value.isEmpty()) {
      status_ = QStringLiteral("Invalid keyboard shortcut");
      emit changed();
      return;
    }
    if (isReservedQuitSequence(value)) {
      status_ = QStringLiteral("Shortcut is reserved for Quit");
      emit changed();
      return;
    }
    for (auto it = shortcuts_.cbegin(); it != shortcuts_.cend(); ++it) {
      // The action's own entry is skipped, so entering its present shortcut again is no conflict.
      // Empty entries are skipped because several actions may be without a shortcut at once.
      if (it.key() == actionId || it.value().isEmpty() || !sequencesEqual(it.value(), value)) continue;
      status_ = QStringLiteral("Shortcut is already assigned");
      emit changed();
      return;
    }
  }
  // Still a valid iterator, as nothing has been inserted since the lookup. An unchanged value ends
  // here, with no save and no signal.
  if (current.value() == value) return;
  shortcuts_.insert(actionId, value);
  rebuildHotkeyRows();
  saveSettings(false);
  status_ = value.isEmpty() ? QStringLiteral("Shortcut cleared") : QStringLiteral("Shortcut updated");
  emit changed();
}

// Restores one action's default, unless another action has taken that key meanwhile. If A's
// default is F5 and the user gave F5 to B, resetting A is refused until B lets go of it.
void ZarnQtQuickOperatorState::resetHotkeySequence(const QString& actionId) {
  const ShortcutMap defaults = defaultShortcutTable();
  const auto defaultValue = defaults.constFind(actionId);
  if (defaultValue == defaults.cend()) return;
  // Two actions on one key would make the toolkit fire neither.
  for (auto it = shortcuts_.cbegin(); it != shortcuts_.cend(); ++it) {
    if (it.key() == actionId || it.value().isEmpty() || !sequencesEqual(it.value(), defaultValue.value())) continue;
    status_ = QStringLiteral("Shortcut is already assigned");
    emit changed();
    return;
  }
  shortcuts_.insert(actionId, defaultValue.value());
  rebuildHotkeyRows();
  saveSettings(false);
  status_ = QStringLiteral("Shortcut reset");
  emit changed();
}

// Replaces the table as a whole, so no conflict check is needed. It also forgets the learned
// aliases, closes an open calibration prompt and ends a running learning pass, which is why the
// two action-key signals follow changed().
void ZarnQtQuickOperatorState::resetAllHotkeys() {
  shortcuts_ = defaultShortcutTable();
  rememberedActionKeyAliases_.clear();
  unsavedActionKeyAliases_.clear();
  acknowledgedActionKeys_.clear();
  actionKeyCalibrationSequence_.clear();
  actionKeyCalibrationLabel_.clear();
  actionKeyLearningIndex_ = -1;
  rebuildHotkeyRows();
  saveSettings(false);
  status_ = QStringLiteral("All shortcuts reset");
  emit changed();
  emit actionKeyCalibrationChanged();
  emit actionKeyLearningChanged();
}

// ---- Hotkey Bar ----

void ZarnQtQuickOperatorState::setFunctionKeyHotbarVisibleAtStartup(bool value) {
  if (functionKeyHotbarVisibleAtStartup_ == value) return;
  functionKeyHotbarVisibleAtStartup_ = value;
  // The startup choice takes effect at once as well. A later toggleFunctionKeyHotbar is not stored
  // back into the startup value by this setter, so the two may differ.
  functionKeyHotbarVisible_ = value;
  saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::toggleFunctionKeyHotbar() {
  setFunctionKeyHotbarVisible(!functionKeyHotbarVisible_);
}

// ---- Learned action keys ----

bool ZarnQtQuickOperatorState::actionKeyCalibrationVisible() const {
  return !actionKeyCalibrationSequence_.isEmpty();
}

bool ZarnQtQuickOperatorState::actionKeyLearningVisible() const { return actionKeyLearningIndex_ >= 0; }

QString ZarnQtQuickOperatorState::actionKeyLearningTarget() const {
  return functionKeyName(actionKeyLearningIndex_);
}

QString ZarnQtQuickOperatorState::actionKeyLearningProgress() const {
  if (actionKeyLearningIndex_ < 0) return {};
  // The index counts from 0 and the text from 1: index 4 reads "5 of 12".
  return QStringLiteral("%1 of 12").arg(actionKeyLearningIndex_ + 1);
}

// Counts the union of both maps. With two remembered and two unsaved aliases that share one key,
// the result is 3, not 4.
int ZarnQtQuickOperatorState::actionKeyAliasCount() const {
  int count = static_cast<int>(rememberedActionKeyAliases_.size());
  for (auto it = unsavedActionKeyAliases_.cbegin(); it != unsavedActionKeyAliases_.cend(); ++it)
    if (!rememberedActionKeyAliases_.contains(it.key())) ++count;
  return count;
}

QStringList ZarnQtQuickOperatorState::functionKeyCalibrationChoices() const {
  QStringList choices;
  for (int index = 0; index < kFunctionRowLength; ++index) choices.append(functionKeyName(index));
  return choices;
}

// Answers the prompt that handleActionKeyPress opened and does nothing when none is open. A name
// outside F1 to F12 leaves the prompt standing, so the user can choose again.
void ZarnQtQuickOperatorState::assignActionKeyAlias(const QString& functionKey, bool remember) {
  const QString key = functionKey.trimmed().toUpper();
  if (actionKeyCalibrationSequence_.isEmpty()) return;
  if (!isPlainFunctionKey(key)) {
    status_ = QStringLiteral("Choose a function key from F1 to F12");
    emit changed();
    return;
  }
  const QString learned = actionKeyCalibrationSequence_;
  // The session map gets the alias in either case, because handleActionKeyPress looks there first.
  // Without this entry an older remembered alias for the same key would win when "remember" is
  // off.
  unsavedActionKeyAliases_.insert(learned, key);
  if (remember) rememberedActionKeyAliases_.insert(learned, key);
  acknowledgedActionKeys_.insert(learned);
  // Copied before the prompt fields are cleared, as the status text below still needs the label.
  const QString label = actionKeyCalibrationLabel_;
  actionKeyCalibrationSequence_.clear();
  actionKeyCalibrationLabel_.clear();
  saveSettings(false);
  rebuildHotkeyRows();
  status_ = QStringLiteral("%1 will act like %2").arg(label, key);
  emit hotkeysChanged();
  emit actionKeyCalibrationChanged();
  emit changed();
}

// Closing the prompt without a choice marks the key as acknowledged, so its next press is let
// through instead of opening the prompt again.
void ZarnQtQuickOperatorState::dismissActionKeyCalibration() {
  if (!actionKeyCalibrationSequence_.isEmpty()) acknowledgedActionKeys_.insert(actionKeyCalibrationSequence_);
  actionKeyCalibrationSequence_.clear();
  actionKeyCalibrationLabel_.clear();
  emit actionKeyCalibrationChanged();
}

// Drops an open prompt without acknowledging its key, and starts again at F1 even if a pass is
// already under way. Aliases learned earlier stay until a step replaces them.
void ZarnQtQuickOperatorState::startActionKeyLearning() {
  actionKeyCalibrationSequence_.clear();
  actionKeyCalibrationLabel_.clear();
  actionKeyLearningIndex_ = 0;
  status_ = QStringLiteral("Press F1");
  emit actionKeyCalibrationChanged();
  emit actionKeyLearningChanged();
  emit changed();
}

void ZarnQtQuickOperatorState::cancelActionKeyLearning() {
  if (actionKeyLearningIndex_ < 0) return;
  actionKeyLearningIndex_ = -1;
  status_ = QStringLiteral("Function row learning cancelled");
  saveSettings(false);
  emit actionKeyLearningChanged();
  emit changed();
}

// The acknowledged keys go too, so an action key that was dismissed or assigned before raises the
// prompt again at its next press. A running learning pass keeps its position.
void ZarnQtQuickOperatorState::clearActionKeyAliases() {
  if (rememberedActionKeyAliases_.isEmpty() && unsavedActionKeyAliases_.isEmpty()) return;
  rememberedActionKeyAliases_.clear();
  unsavedActionKeyAliases_.clear();
  acknowledgedActionKeys_.clear();
  saveSettings(false);
  status_ = QStringLiteral("Learned action-key overrides cleared");
  emit hotkeysChanged();
  emit actionKeyLearningChanged();
  emit changed();
}

// ---- Key hooks ----

bool ZarnQtQuickOperatorState::handleFunctionRowLearningKey(const QKeyEvent& event) {
  // Auto-repeat is ignored, or one held key would fill several steps of the row.
  if (actionKeyLearningIndex_ < 0 || event.isAutoRepeat()) return false;
  const QString target = functionKeyName(actionKeyLearningIndex_);
  if (target.isEmpty()) return false;
  const bool functionKey = isFunctionKeyCode(event.key());
  if (!functionKey && !isLearnableActionKey(event.key())) return false;

  const QString learned = learnedKeyText(event);
  if (functionKey) {
    // A function key has to be the one asked for: F3 pressed while F2 is wanted is consumed and
    // the step stays. The right key moves on without an alias, since it already arrives as itself.
    if (learned != target) {
      // The pressed key's own shortcut must not run in the middle of the pass.
      status_ = QStringLiteral("Press %1 to continue learning the function row").arg(target);
      emit changed();
      return true;
    }
  } else if (!learned.isEmpty()) {
    // The session entry is removed because it would take precedence over the new remembered one. A
    // key pressed in two steps keeps the later target, as insert replaces the earlier value.
    rememberedActionKeyAliases_.insert(learned, target);
    unsavedActionKeyAliases_.remove(learned);
    acknowledgedActionKeys_.insert(learned);
  }

  // Runs for an action key without a usable text as well, so that step passes with no alias. After
  // F12 the index goes from 11 to 12, fails the test below and returns to -1.
  ++actionKeyLearningIndex_;
  if (actionKeyLearningIndex_ < kFunctionRowLength) {
    status_ = QStringLiteral("Press %1").arg(functionKeyName(actionKeyLearningIndex_));
  } else {
    actionKeyLearningIndex_ = -1;
    status_ = QStringLiteral("Function row learned");
  }
  // Each step is saved, so keys learned before a cancel or a crash stay.
  saveSettings(false);
  emit hotkeysChanged();
  emit actionKeyLearningChanged();
  emit changed();
  return true;
}

// Turns a learned action key into the action bound to its function key, or opens the prompt for a
// new one. It stands back during a learning pass, where handleFunctionRowLearningKey owns these
// presses. True means the press was used.
bool ZarnQtQuickOperatorState::handleActionKeyPress(const QKeyEvent& event) {
  if (actionKeyLearningIndex_ >= 0 || event.isAutoRepeat() || !isLearnableActionKey(event.key())) return false;
  const QString learned = learnedKeyText(event);
  if (learned.isEmpty()) return false;

  QString target = unsavedActionKeyAliases_.value(learned);
  if (target.isEmpty()) target = rememberedActionKeyAliases_.value(learned);
  if (target.isEmpty()) {
    // A key already answered, or the one the prompt is showing now, is not asked about twice. A
    // different unknown key takes over the open prompt.
    if (acknowledgedActionKeys_.contains(learned) || actionKeyCalibrationSequence_ == learned) return false;
    actionKeyCalibrationSequence_ = learned;
    actionKeyCalibrationLabel_ = actionKeyDisplayLabel(learned);
    status_ = QStringLiteral("Action key detected");
    emit actionKeyCalibrationChanged();
    emit changed();
    return true;
  }

  for (auto it = shortcuts_.cbegin(); it != shortcuts_.cend(); ++it) {
    // Compares plain text, so the alias target F5 finds an action on "F5" but not one on
    // "Ctrl+F5". When no action holds the target, the press is reported as unused.
    if (it.value() != target) continue;
    emit actionKeyAliasActivated(it.key());
    return true;
  }
  return false;
}

}  // namespace zarn::qtquick
