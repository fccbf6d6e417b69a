/*
 * Holds the table of shortcut actions and the rules for bringing stored shortcuts up to date.
 * Lookups and defaults are read straight from the table. A stored text goes through
 * normalizeStoredShortcut, which first puts it in canonical form, then replaces certain outdated
 * values for particular actions, and last moves older defaults to the current one. Comparisons are
 * exact text matches, so they rely on the canonical form having been made first.
 */
#include "hotkeys/hotkey_table.h"

#include <QKeySequence>
#include <QRegularExpression>

namespace zarn::qtquick {
namespace {

// Each row gives id, title, scope, default sequence, Hotkey Bar label and detail. A null label
// means the bar shows the title. A label can matter even where the default is no plain function
// key: showStatisticsDialog defaults to Shift+F10, but its label is used once it is given, say,
// F10. Row order is the order of the shortcut list. The ids are repeated as text further down, in
// the legacy table, the function row and the normalizing rules, so a renamed id must be changed
// there as well.
const QList<ShortcutDefinition> kDefinitions = {
    {"addSinger", "Add singer", "Global", "Ctrl+N", nullptr,
     "Focus the add singer entry. Esc toggles entry when no dialog or search is open; playback continues."},
    {"togglePlayback", "Start or stop song", "Global", "Alt+Return", nullptr,
     "Use the protected primary playback control."},
    {"increasePlaybackVolume", "Increase playback volume", "Global", "Alt+Shift++", nullptr,
     "Raise main playback volume by five percent."},
    {"decreasePlaybackVolume", "Decrease playback volume", "Global", "Alt+-", nullptr,
     "Lower main playback volume by five percent."},
    {"resetApplicationFontSize", "Reset application font size", "Global", "Ctrl+0", nullptr,
     "Restore the default application font size."},
    {"toggleFullscreen", "Cycle window mode", "Global", "F11", "Fullscreen",
     "Cycle the operator window through maximized, fullscreen, and default modes."},
    {"jogBackward", "Jog playback backward", "Global", "Ctrl+Left", nullptr,
     "Seek backward by the configured jog interval."},
    {"jogForward", "Jog playback forward", "Global", "Ctrl+Right", nullptr,
     "Seek forward by the configured jog interval."},
    {"moveSingerUp", "Move singer up", "Main", "Ctrl+Up", nullptr, "Move the selected singer up in rotation."},
    {"moveSingerDown", "Move singer down", "Main", "Ctrl+Down", nullptr,
     "Move the selected singer down in rotation."},
    {"moveSongUp", "Move song up", "Main", "Alt+Up", nullptr, "Move the selected queued song up."},
    {"moveSongDown", "Move song down", "Main", "Alt+Down", nullptr, "Move the selected queued song down."},
    {"selectPreviousSinger", "Previous singer", "Global", "Shift+Tab", nullptr, "Move singer selection up."},
    {"selectNextSinger", "Next singer", "Global", "Tab", nullptr, "Move singer selection down."},
    {"selectPreviousSingerAlt", "Previous singer", "Global", "F1", "^^ Singer", "Move singer selection up."},
    {"selectNextSingerAlt", "Next singer", "Global", "F2", "vv Singer", "Move singer selection down."},
    {"selectPreviousQueueSong", "Previous queue song", "Global", "F3", "^^ Queue", "Move queue selection up."},
    {"selectNextQueueSong", "Next queue song", "Global", "F4", "vv Queue", "Move queue selection down."},
    {"openSearch", "Open song search", "Global", "Ctrl+F", nullptr, "Open the keyboard-first search overlay."},
    {"toggleThemeEditor", "Themes", "Global", "Ctrl+Shift+T", "Themes", "Show or hide the theme editor."},
    {"showThemeEditorFullscreen", "Themes fullscreen", "Global", "Shift+F5", nullptr,
     "Open the theme editor fullscreen."},
    {"toggleRuzazidPanelMode", "Play/EQ/Remote", "Global", "F7", "Play/EQ/Remote",
     "Switch the playback panel between playback, equalizer, and remote requests."},
    {"showRemoteSingerManagement", "Manage singers", "Global", "Shift+F7", nullptr, "Open singer management."},
    {"toggleSingerDrawer", "Singer drawer", "Global", "Ctrl+S", nullptr, "Open or close the quick singer drawer."},
    {"cycleFillerDeckView", "Music", "Global", "F8", "Music", "Cycle Music through A+B, A+EQ, and EQ+B."},
    {"showFillerDialog", "Music dialog", "Global", "Shift+F8", nullptr, "Open Music fullscreen."},
    {"showHistoryDialog", "History", "Global", "Shift+F9", nullptr, "Open history."},
    {"showLibraryDialog", "Library", "Global", "F6", "Library", "Open the library."},
    {"showStatisticsDialog", "Statistics", "Global", "Shift+F10", "Statistics", "Open statistics."},
    {"showProfilesDialog", "Profiles", "Global", "F10", "Profiles", "Open DJ Profiles."},
    {"showQueueTab", "Show queue", "Global", "Alt+Q", nullptr, "Focus the queue area."},
    {"showHistoryTab", "Session History", "Global", "F9", "Session History", "Show Session History beside Singers."},
    {"showHelpDialog", "Zarn Help", "Global", "?", nullptr, "Open the built-in Zarn help guide."},
    {"toggleFunctionKeyHotbar", "Show or hide Hotkey Bar", "Global", "`", nullptr,
     "Toggle the optional Hotkey Bar. Tonight checks remain in the title bar."},
    {"showSettingsDialog", "Settings", "Global", "F12", "Settings", "Open settings."},
    {"showMediaSettings", "Media", "Global", "F5", "Media", "Open Settings directly to Media."},
    {"showAudioSettings", "Audio settings", "Global", "Ctrl+Shift+U", nullptr, "Open Settings directly to Audio."},
    {"showRecordingDialog", "Recording", "Global", "Ctrl+Shift+R", nullptr, "Open recording controls."},
    {"queueSearchSelection", "Queue search selection", "Search", "Return", nullptr, "Queue highlighted search rows."},
    {"searchMoveUp", "Search selection up", "Search", "Up", nullptr, "Move the search highlight up."},
    {"searchMoveDown", "Search selection down", "Search", "Down", nullptr, "Move the search highlight down."},
    {"searchExtendUp", "Extend search selection up", "Search", "Shift+Up", nullptr, "Extend multi-selection upward."},
    {"searchExtendDown", "Extend search selection down", "Search", "Shift+Down", nullptr,
     "Extend multi-selection downward."},
    {"searchClearOrClose", "Clear or close search", "Search", "Esc", nullptr,
     "Clear the query, then close the overlay."},
    {"searchDeleteCharacter", "Delete search character", "Search", "Backspace", nullptr,
     "Delete one search character."},
};

// An action and a default it had before, in canonical text, because it is compared with already
// normalized values.
struct LegacyDefault {
  const char* id;
  const char* olderDefault;
};

// Several of these keys now belong to other actions: F5 is the default of showMediaSettings and
// F10 that of showProfilesDialog. A stored old default left in place would claim the same key as
// the new owner. Use one entry per action, since the lookup stops at the first with a matching id.
const LegacyDefault kLegacyDefaults[] = {
    {"toggleThemeEditor", "F5"},         {"toggleRuzazidPanelMode", "F6"}, {"showRemoteSingerManagement", "Shift+F6"},
    {"cycleFillerDeckView", "F7"},       {"showFillerDialog", "Shift+F7"}, {"showLibraryDialog", "F8"},
    {"showStatisticsDialog", "F10"},     {"showMediaSettings", "Ctrl+Shift+L"},
};

// Exact and case-sensitive, so callers pass canonical text.
bool isOneOf(const QString& value, std::initializer_list<const char*> texts) {
  for (const char* text : texts)
    if (value == QLatin1String(text)) return true;
  return false;
}

}  // namespace

const QList<ShortcutDefinition>& shortcutDefinitions() { return kDefinitions; }

// Returns null for an unknown id. Otherwise the pointer leads into the constant table and the
// caller does not own it.
const ShortcutDefinition* findShortcutDefinition(const QString& actionId) {
  // The loop variable must stay a reference: the address of a copy would dangle after the return.
  for (const ShortcutDefinition& definition : kDefinitions)
    if (actionId == QLatin1String(definition.id)) return &definition;
  return nullptr;
}

// Gives each action in the table its default, for example "addSinger" with "Ctrl+N".
ShortcutMap defaultShortcutTable() {
  ShortcutMap table;
  for (const ShortcutDefinition& definition : kDefinitions)
    table.insert(QLatin1String(definition.id), QLatin1String(definition.defaultSequence));
  return table;
}

// The actions whose table defaults are F1 to F12. Position is not the key number:
// showLibraryDialog stands eighth and defaults to F6. Moving a plain function key default to
// another action means updating this list too.
QStringList functionRowActionIds() {
  return {QStringLiteral("selectPreviousSingerAlt"), QStringLiteral("selectNextSingerAlt"),
          QStringLiteral("selectPreviousQueueSong"), QStringLiteral("selectNextQueueSong"),
          QStringLiteral("showMediaSettings"),       QStringLiteral("toggleRuzazidPanelMode"),
          QStringLiteral("cycleFillerDeckView"),     QStringLiteral("showLibraryDialog"),
          QStringLiteral("showHistoryTab"),          QStringLiteral("showProfilesDialog"),
          QStringLiteral("toggleFullscreen"),        QStringLiteral("showSettingsDialog")};
}

// Takes "F1" to "F12" with nothing around them: "Shift+F5", "F13" and "f5" all fail. The pattern
// is static so that it is compiled once.
bool isPlainFunctionKey(const QString& sequence) {
  static const QRegularExpression pattern(QStringLiteral("^F([1-9]|1[0-2])$"));
  return pattern.match(sequence).hasMatch();
}

// Matches the canonical spelling alone, so "ctrl+q" must go through canonicalSequenceText first.
bool isReservedQuitSequence(const QString& sequence) { return isOneOf(sequence, {"Ctrl+Q", "Meta+Q"}); }

// Parsing and writing back gives one spelling per shortcut: "ctrl+n" comes out as "Ctrl+N". Text
// that parses to an empty sequence gives an empty string.
QString canonicalSequenceText(const QString& text) {
  const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
  if (sequence.isEmpty()) return {};
  return sequence.toString(QKeySequence::PortableText);
}

// For toggleThemeEditor a stored "F5" becomes the current default, while "F2" is kept as a choice.
// An old default picked on purpose cannot be told from one left over, so it is replaced too.
// Actions without a legacy entry keep what is stored.
QString migrateLegacyShortcut(const QString& actionId, const QString& stored, const QString& currentDefault) {
  for (const LegacyDefault& legacy : kLegacyDefaults) {
    if (actionId != QLatin1String(legacy.id)) continue;
    return stored == QLatin1String(legacy.olderDefault) ? currentDefault : stored;
  }
  return stored;
}

QString normalizeOwnStoredShortcut(const QString& stored, const QString& defaultSequence) {
  const QString trimmed = stored.trimmed();
  // Blank text means the shortcut was cleared and must stay cleared. That differs from text that
  // cannot be used, which falls back to the default below.
  if (trimmed.isEmpty()) return {};
  const QString value = canonicalSequenceText(trimmed);
  // Quit's keys are refused on assignment, so a stored one is damage.
  if (value.isEmpty() || isReservedQuitSequence(value)) return defaultSequence;
  return value;
}

QString normalizeStoredShortcut(const QString& actionId, const QString& stored, const QString& defaultSequence) {
  // Runs first so that the comparisons below see canonical text, with spaces and letter case
  // already settled.
  QString value = normalizeOwnStoredShortcut(stored, defaultSequence);
  const auto is = [&actionId](const char* id) { return actionId == QLatin1String(id); };
  // Values that are outdated for one action but fine for others. "F9" on showLibraryDialog gives
  // way to its default, since F9 is now the default of showHistoryTab. For
  // showRemoteSingerManagement a cleared shortcut also returns to the default, unlike the general
  // rule that cleared stays cleared.
  if ((is("showFillerDialog") && value == QLatin1String("F7")) ||
      (is("showRemoteSingerManagement") && value.isEmpty()) ||
      (is("showHistoryDialog") && isOneOf(value, {"", "F8", "F9"})) ||
      (is("showHistoryTab") && isOneOf(value, {"Ctrl+H", "Meta+H"})) ||
      (is("showLibraryDialog") && value == QLatin1String("F9"))) {
    value = defaultSequence;
  }
  // Handles older defaults not caught above: "F8" on showLibraryDialog passes the test for "F9"
  // and is replaced here. A value just reset to the table's default passes through unchanged, as
  // no current default equals the same action's older one.
  return migrateLegacyShortcut(actionId, value, defaultSequence);
}

}  // namespace zarn::qtquick
