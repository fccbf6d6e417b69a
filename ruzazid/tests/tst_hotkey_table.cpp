// The hotkey table and its store: the defaults and learnable names as Qt
// itself spells them, the normalisation and repair of a stored shortcut
// group (older versions' defaults and damage, and a group this version
// wrote), the rows and key lists the interface reads, and the learned
// action keys' group with its percent-encoded keys.
#include <QDateTime>
#include <QFileInfo>
#include <QJSEngine>
#include <QKeyEvent>
#include <QKeySequence>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "hotkeys/action_key_aliases.h"
#include "hotkeys/hotkey_rows.h"
#include "hotkeys/hotkey_table.h"
#include "hotkeys/shortcut_sequences.h"
#include "hotkeys/shortcut_settings.h"

using namespace zarn::qtquick;

namespace {

using Entries = QList<QPair<QString, QString>>;

// Builds a full table with a few values replaced. Nothing is normalised or repaired, so a test can
// hold states the reader would correct, such as two actions on one key. An empty value stays in
// the map as a cleared shortcut.
ShortcutMap withChanges(const Entries& changes) {
  ShortcutMap map = defaultShortcutTable();
  for (const auto& [id, value] : changes) map.insert(id, value);
  return map;
}

// Differences from the defaults, as "id=value" texts, for readable failures.
QStringList differencesFromDefaults(const ShortcutMap& map) {
  // Walks the given map only, so an action missing from it goes unnoticed here; callers that care
  // check the size as well. A cleared shortcut shows as "id=". The expected lists are in
  // alphabetical order of the ids, as the map is walked.
  QStringList out;
  const ShortcutMap defaults = defaultShortcutTable();
  for (auto it = map.cbegin(); it != map.cend(); ++it)
    if (defaults.value(it.key()) != it.value()) out.append(it.key() + QLatin1Char('=') + it.value());
  return out;
}

}  // namespace

// Lets Entries travel through QVariant as a test data column. The macro has to stand at global
// scope, and the alias keeps the comma of the pair type out of the macro's argument.
Q_DECLARE_METATYPE(Entries)

class HotkeyTableTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Gives each store its own file name. QSettings objects on the same file in one process share
  // their contents, so a reused name would carry entries from one row into the next.
  int storeSerial_ = 0;

  // A fresh INI store with the given entries of the shortcuts group.
  std::unique_ptr<QSettings> storeWith(const Entries& entries, bool marked) {
    auto store = std::make_unique<QSettings>(dir_.filePath(QStringLiteral("store%1.ini").arg(++storeSerial_)),
                                             QSettings::IniFormat);
    // Written directly and not through writeShortcutSettings, so damaged or outdated values reach
    // the reader exactly as given.
    for (const auto& [id, value] : entries) store->setValue(QStringLiteral("shortcuts/") + id, value);
    // The marker tells the reader that this version wrote the group, and then older defaults and
    // cleared entries are taken as real edits.
    if (marked) store->setValue(QLatin1String(kShortcutGroupMarkerKey), kShortcutGroupMarkerValue);
    return store;
  }

 private slots:
  // When initTestCase fails QtTest skips the remaining tests, so none of them runs without a
  // usable folder.
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void qtSpellsEveryDefaultCanonically() {
    const QList<ShortcutDefinition>& definitions = shortcutDefinitions();
    QCOMPARE(definitions.size(), 45);
    QSet<QString> ids;
    QSet<QKeySequence> sequences;
    for (const ShortcutDefinition& definition : definitions) {
      const QString text = QLatin1String(definition.defaultSequence);
      // PortableText is independent of language and platform, which a text kept in a settings file
      // needs.
      const QKeySequence parsed = QKeySequence::fromString(text, QKeySequence::PortableText);
      // A count of one rules out chords of several key presses. The action's id is the failure
      // message, since the loop would otherwise not say which entry broke.
      QVERIFY2(!parsed.isEmpty() && parsed.count() == 1, definition.id);
      // Parsing and writing back must return the same text, because shortcuts are compared as
      // texts: a default spelled differently would look like a user's change.
      QCOMPARE(parsed.toString(QKeySequence::PortableText), text);
      ids.insert(QLatin1String(definition.id));
      sequences.insert(parsed);
    }
    QCOMPARE(ids.size(), 45);
    // No two defaults share a key, or the toolkit would fire neither.
    QCOMPARE(sequences.size(), 45);
    // The last plus is the key itself and the one before it a separator, a spelling that splitting
    // at every plus would break.
    QCOMPARE(QKeySequence::fromString(QStringLiteral("Alt+Shift++"), QKeySequence::PortableText),
             QKeySequence(Qt::AltModifier | Qt::ShiftModifier | Qt::Key_Plus));
    QSet<QString> rowKeys;
    for (const QString& id : functionRowActionIds()) rowKeys.insert(defaultShortcutTable().value(id));
    // The set shows that the row's defaults are exactly F1 to F12; together with the size of 12
    // below, no key is used twice.
    QCOMPARE(rowKeys, (QSet<QString>{"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"}));
    QCOMPARE(functionRowActionIds().size(), 12);
  }

  void qtSpellsEveryLearnableName() {
    const QStringList& names = learnableActionKeyNames();
    QCOMPARE(names.size(), 41);
    int learnable = 0;
    for (const QString& name : names) {
      const QKeySequence parsed = QKeySequence::fromString(name, QKeySequence::PortableText);
      // A name Qt can't parse gives a sequence with no keys, so this check also protects the
      // access to the first key below.
      QVERIFY2(parsed.count() == 1, qPrintable(name));
      QCOMPARE(parsed.toString(QKeySequence::PortableText), name);
      const int key = parsed[0].key();
      QCOMPARE(parsed[0].keyboardModifiers(), Qt::NoModifier);
      // One name of the 41 is listed but can't be learned, which leaves 40. It still counts as a
      // valid name in a stored group: the older file's test expects its alias to be read.
      if (isLearnableActionKey(key)) ++learnable;
      else QCOMPARE(name, QStringLiteral("Keyboard Light On/Off"));
    }
    QCOMPARE(learnable, 40);
    // The function keys are what aliases point to, so they can't be learned as aliases themselves.
    for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key) QVERIFY(!isLearnableActionKey(key));
    QVERIFY(!isLearnableActionKey(Qt::Key_A));
    QVERIFY(!isLearnableActionKey(Qt::Key_KeyboardLightOnOff));
  }

  void normalizesOneStoredValue_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::addRow("blanks around") << "addSinger" << "  Ctrl+Shift+N " << "Ctrl+Shift+N";
    QTest::addRow("lower case modifiers") << "addSinger" << "ctrl+alt+n" << "Ctrl+Alt+N";
    // An empty text is a valid value meaning that the user removed the shortcut, so it must not be
    // mistaken for a missing one and replaced.
    QTest::addRow("cleared stays cleared") << "openSearch" << "" << "";
    QTest::addRow("only blanks is cleared") << "openSearch" << "   " << "";
    // Text that Qt can't parse falls back to the action's default, unlike an empty text.
    QTest::addRow("unparsable gives default") << "openSearch" << "Ctrl+Bogus" << "Ctrl+F";
    // Ctrl+Q and Meta+Q belong to Quit. An action found on either gets its own default back,
    // whatever the action and the letter case.
    QTest::addRow("queue on Ctrl+Q") << "showQueueTab" << "Ctrl+Q" << "Alt+Q";
    QTest::addRow("queue on Meta+Q") << "showQueueTab" << "Meta+Q" << "Alt+Q";
    QTest::addRow("Quit's key on another action") << "openSearch" << "Ctrl+Q" << "Ctrl+F";
    QTest::addRow("Meta+Q on another action") << "addSinger" << "meta+q" << "Ctrl+N";
    QTest::addRow("music dialog on F7") << "showFillerDialog" << "F7" << "Shift+F8";
    // For this action and for the history dialog an empty value gives the default, the opposite of
    // openSearch above. Such a value survives only in a group that carries the marker.
    QTest::addRow("singer management cleared") << "showRemoteSingerManagement" << "" << "Shift+F7";
    QTest::addRow("history cleared") << "showHistoryDialog" << "" << "Shift+F9";
    // An action may have several outdated keys: F8 and F9 both lead to Shift+F9 here, as F9 and F8
    // both lead to F6 for the library below.
    QTest::addRow("history on F8") << "showHistoryDialog" << "F8" << "Shift+F9";
    QTest::addRow("history on F9") << "showHistoryDialog" << "F9" << "Shift+F9";
    QTest::addRow("history tab on Ctrl+H") << "showHistoryTab" << "Ctrl+H" << "F9";
    QTest::addRow("history tab on Meta+H") << "showHistoryTab" << "Meta+H" << "F9";
    QTest::addRow("library on F9") << "showLibraryDialog" << "F9" << "F6";
    QTest::addRow("library on its older F8") << "showLibraryDialog" << "F8" << "F6";
    QTest::addRow("older theme editor") << "toggleThemeEditor" << "F5" << "Ctrl+Shift+T";
    // The outdated key is recognised in lower case too, so the spelling is put right before the
    // comparison.
    QTest::addRow("older media settings") << "showMediaSettings" << "ctrl+shift+l" << "F5";
    QTest::addRow("older statistics") << "showStatisticsDialog" << "F10" << "Shift+F10";
    // Outdated keys are tied to their action. F5 is replaced on toggleThemeEditor but is an
    // ordinary choice for openSearch.
    QTest::addRow("older default of another action stays") << "openSearch" << "F5" << "F5";
    QTest::addRow("singer management older") << "showRemoteSingerManagement" << "Shift+F6" << "Shift+F7";
  }

  void normalizesOneStoredValue() {
    QFETCH(QString, id);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    // The action's current default is handed in as the fallback, so the function's answer is
    // either the cleaned stored value or this default.
    QCOMPARE(normalizeStoredShortcut(id, stored, defaultShortcutTable().value(id)), expected);
  }

  void readsAndRepairsTheGroup_data() {
    QTest::addColumn<Entries>("stored");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QStringList>("differences");
    // An empty list means that the repaired map equals the defaults.
    const QStringList none;
    QTest::addRow("empty store") << Entries{} << false << none;
    QTest::addRow("older theme editor, no reset")
        << Entries{{"toggleThemeEditor", "F5"}, {"openSearch", "Ctrl+Alt+F"}} << false
        << QStringList{"openSearch=Ctrl+Alt+F"};
    // Ctrl+Alt+T is neither the present nor the outdated key of the theme editor, and in an
    // unmarked group that resets the row. The reset also covers the theme editor and the remote
    // singer management, whose defaults are no plain function keys, while openSearch lies outside
    // it and keeps its edit.
    QTest::addRow("own theme editor resets the row")
        << Entries{{"toggleThemeEditor", "Ctrl+Alt+T"}, {"showMediaSettings", "Ctrl+M"},
                   {"showRemoteSingerManagement", "Ctrl+Alt+M"}, {"openSearch", "Ctrl+Alt+F"}}
        << false << QStringList{"openSearch=Ctrl+Alt+F"};
    // Clearing the panel mode also triggers the reset in an unmarked group, so the cleared
    // profiles dialog comes back with it.
    QTest::addRow("cleared panel mode resets the row")
        << Entries{{"toggleRuzazidPanelMode", ""}, {"showProfilesDialog", ""}} << false << none;
    QTest::addRow("singer management on F6 resets the row")
        << Entries{{"showRemoteSingerManagement", "F6"}, {"showSettingsDialog", "Ctrl+,"}} << false << none;
    // F3 is already the default of another action in the row, so giving it to selectNextSingerAlt
    // is a clash. The help dialog keeps F1 although the row uses that key too: it is neither
    // counted as a duplicate nor reset.
    QTest::addRow("duplicate function key resets the row")
        << Entries{{"selectNextSingerAlt", "F3"}, {"toggleThemeEditor", "F5"}, {"showHelpDialog", "F1"}} << false
        << QStringList{"showHelpDialog=F1"};
    // Only the bare function key counts for the clash. Ctrl+F3 and Shift+F4 are different
    // shortcuts from F3 and F4, so both edits stay.
    QTest::addRow("a function key off the row is no duplicate")
        << Entries{{"selectNextSingerAlt", "Ctrl+F3"}, {"selectNextQueueSong", "Shift+F4"}} << false
        << QStringList{"selectNextQueueSong=Shift+F4", "selectNextSingerAlt=Ctrl+F3"};
    // The drawer gives way to the theme editor's default and returns to its own.
    QTest::addRow("drawer on the theme editor's key")
        << Entries{{"toggleSingerDrawer", "Ctrl+Shift+T"}} << false << none;
    // The clash is judged by the key the media settings hold now, Ctrl+M, and not by their default
    // F5. The drawer yields and the media settings keep the edit.
    QTest::addRow("drawer on the media settings' key")
        << Entries{{"toggleSingerDrawer", "Ctrl+M"}, {"showMediaSettings", "Ctrl+M"}} << false
        << QStringList{"showMediaSettings=Ctrl+M"};
    // A group this version wrote holds only edits it accepted.
    QTest::addRow("own group keeps accepted edits")
        << Entries{{"showStatisticsDialog", "F10"}, {"showProfilesDialog", ""}, {"showFillerDialog", "F7"},
                   {"toggleRuzazidPanelMode", "Ctrl+7"}, {"showHistoryDialog", ""},
                   {"toggleThemeEditor", "Ctrl+Alt+T"}, {"cycleFillerDeckView", ""}}
        << true
        << QStringList{"cycleFillerDeckView=", "showFillerDialog=F7", "showHistoryDialog=",
                       "showProfilesDialog=", "showStatisticsDialog=F10", "toggleRuzazidPanelMode=Ctrl+7",
                       "toggleThemeEditor=Ctrl+Alt+T"};
    // The marker doesn't switch off the check for duplicates: F1 on the profiles dialog resets the
    // row, including a theme editor key that a marked group could otherwise keep. The cleared
    // search is outside the row and stays cleared.
    QTest::addRow("own group with a duplicate still resets the row")
        << Entries{{"showProfilesDialog", "F1"}, {"toggleThemeEditor", "Ctrl+Alt+T"}, {"openSearch", ""}} << true
        << QStringList{"openSearch="};
    // Quit's keys are refused and the spelling is tidied in a marked group as well.
    QTest::addRow("own group with Quit's key")
        << Entries{{"openSearch", "Ctrl+Q"}, {"addSinger", "  ctrl+alt+n"}} << true
        << QStringList{"addSinger=Ctrl+Alt+N"};
  }

  void readsAndRepairsTheGroup() {
    QFETCH(Entries, stored);
    QFETCH(bool, marked);
    QFETCH(QStringList, differences);
    const auto store = storeWith(stored, marked);
    // The keys are recorded before reading and compared afterwards: reading repairs the returned
    // map and must neither add nor remove entries in the store.
    const QStringList keysBefore = store->allKeys();
    const ShortcutMap map = readShortcutSettings(*store, defaultShortcutTable());
    // The reader returns an entry for every action however few were stored, which also covers what
    // differencesFromDefaults can't see.
    QCOMPARE(map.size(), 45);
    QCOMPARE(differencesFromDefaults(map), differences);
    QCOMPARE(store->allKeys(), keysBefore);
  }

  // An INI written by an older version: its defaults, "Shift+F6", a
  // duplicate F3, Quit's key on the search, learned keys with bad entries.
  void readsAnOlderVersionsFile() {
    const QString path = dir_.filePath(QStringLiteral("older.ini"));
    // The test writes to the file later, so it works on a copy and leaves the shared fixture as it
    // is.
    QVERIFY(QFile::copy(QStringLiteral(ZARN_TEST_DATA_DIR "/hotkeys/older_version_shortcuts.ini"), path));
    // A copy takes over the permissions of its source, so a read-only fixture would make the later
    // write fail.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QSettings store(path, QSettings::IniFormat);
    const ShortcutMap map = readShortcutSettings(store, defaultShortcutTable());
    // Of everything in the file one edit survives, the cleared jogForward; the outdated defaults,
    // the duplicate and Quit's key all end at today's defaults.
    QCOMPARE(differencesFromDefaults(map), QStringList{"jogForward="});

    const ActionKeyAliasMap aliases = readActionKeyAliases(store);
    const ActionKeyAliasMap expected{{QStringLiteral("Toggle Media Play/Pause"), QStringLiteral("F10")},
                                     {QStringLiteral("Media Play"), QStringLiteral("F5")},
                                     {QStringLiteral("Keyboard Light On/Off"), QStringLiteral("F12")},
                                     {QStringLiteral("Launch (A)"), QStringLiteral("F7")}};
    QCOMPARE(aliases, expected);

    // Written back: every action, the marker, the stranger left alone, and
    // the aliases' group without its bad entries.
    writeShortcutSettings(store, map);
    writeActionKeyAliases(store, aliases);
    // Forces the pending changes out now, so that the status checked next covers the write itself.
    store.sync();
    QCOMPARE(store.status(), QSettings::NoError);
    QSettings again(path, QSettings::IniFormat);
    // The group now carries the marker and is read under the rules for its own version, yet the
    // map must come out the same.
    QCOMPARE(readShortcutSettings(again, defaultShortcutTable()), map);
    QCOMPARE(again.value(QStringLiteral("shortcuts/notAnAction")).toString(), QStringLiteral("F2"));
    // The fallback "missing" separates an entry stored as empty from one that isn't there; both
    // would otherwise read as an empty text.
    QCOMPARE(again.value(QStringLiteral("shortcuts/jogForward"), QStringLiteral("missing")).toString(), QString());
    QCOMPARE(readActionKeyAliases(again), expected);
    again.beginGroup(QStringLiteral("actionKeyAliases"));
    QCOMPARE(again.childKeys().size(), 4);
    // QSettings treats a slash in a key as a group separator, so "Play/Pause" would become a
    // nested group. The encoded %2F keeps the name in one key.
    QCOMPARE(again.value(QStringLiteral("Toggle%20Media%20Play%2FPause")).toString(), QStringLiteral("F10"));
    QCOMPARE(again.value(QStringLiteral("Launch%20%28A%29")).toString(), QStringLiteral("F7"));
  }

  void writesOnlyWhatChanged() {
    const auto store = storeWith({}, false);
    // The first write fills the store and sets the state that the second write has to recognise as
    // unchanged.
    writeShortcutSettings(*store, withChanges({{"openSearch", ""}}));
    // The target is tidied on writing, so "f5 " is stored as F5.
    writeActionKeyAliases(*store, {{QStringLiteral("Media Play"), QStringLiteral("f5 ")}});
    store->sync();
    const QDateTime written = QFileInfo(store->fileName()).lastModified();
    QCOMPARE(store->value(QStringLiteral("shortcuts/openSearch"), QStringLiteral("missing")).toString(), QString());
    QCOMPARE(store->value(QStringLiteral("actionKeyAliases/Media%20Play")).toString(), QStringLiteral("F5"));
    // Waits for more than a second, so that a rewrite would show even on a file system that keeps
    // times in whole seconds.
    QTest::qWait(1100);
    writeShortcutSettings(*store, withChanges({{"openSearch", ""}}));
    // Given in the tidied form this time. It equals what is stored, so the file must not be
    // touched.
    writeActionKeyAliases(*store, {{QStringLiteral("Media Play"), QStringLiteral("F5")}});
    store->sync();
    QCOMPARE(QFileInfo(store->fileName()).lastModified(), written);
  }

  void aliasEntriesThatTheStoreRefuses() {
    const auto store = storeWith({}, false);
    // Three entries are dropped: one for a modifier in the key name, one for F13, which lies
    // beyond F12, and one for Esc, which is no function key. The other two are kept, with blanks
    // trimmed and WLAN respelled as Wireless.
    const ActionKeyAliasMap aliases{{QStringLiteral("Ctrl+Media Play"), QStringLiteral("F2")},
                                    {QStringLiteral("WLAN"), QStringLiteral("F9")},
                                    {QStringLiteral("Media Stop"), QStringLiteral("F13")},
                                    {QStringLiteral("Media Next"), QStringLiteral("Esc")},
                                    {QStringLiteral(" Media Pause "), QStringLiteral(" f3")}};
    writeActionKeyAliases(*store, aliases);
    QCOMPARE(readActionKeyAliases(*store), (ActionKeyAliasMap{{QStringLiteral("Media Pause"), QStringLiteral("F3")},
                                                              {QStringLiteral("Wireless"), QStringLiteral("F9")}}));
    // Writing an empty map removes the whole group, so aliases deleted by the user don't come back
    // at the next read.
    writeActionKeyAliases(*store, {});
    QVERIFY(!store->childGroups().contains(QStringLiteral("actionKeyAliases")));
  }

  void labelsAndNames() {
    QCOMPARE(functionKeyName(0), QStringLiteral("F1"));
    QCOMPARE(functionKeyName(11), QStringLiteral("F12"));
    // The index starts at zero, so 11 is F12, and an index outside 0 to 11 gives an empty text.
    QCOMPARE(functionKeyName(12), QString());
    QCOMPARE(functionKeyName(-1), QString());
    QCOMPARE(actionKeyDisplayLabel(QStringLiteral("Monitor Brightness Up")), QStringLiteral("Brightness Up"));
    QCOMPARE(actionKeyDisplayLabel(QStringLiteral("Wireless")), QStringLiteral("Wi-Fi"));
    QKeyEvent wifi(QEvent::KeyPress, Qt::Key_WLAN, Qt::NoModifier);
    // Qt's own text for this key is "Wireless", the spelling under which the store keeps it;
    // "Wi-Fi" is just the label on screen.
    QCOMPARE(learnedKeyText(wifi), QStringLiteral("Wireless"));
    QCOMPARE(actionKeyDisplayLabel(QStringLiteral("Display")), QStringLiteral("Display Switch"));
    // A name without a special label is shown unchanged.
    QCOMPARE(actionKeyDisplayLabel(QStringLiteral("Launch (A)")), QStringLiteral("Launch (A)"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_MediaPlay, Qt::ControlModifier);
    // A held modifier becomes part of the text, and that is the form of name the alias store
    // refuses.
    QCOMPARE(learnedKeyText(press), QStringLiteral("Ctrl+Media Play"));
  }

  void buildsTheRows() {
    HotkeyRowLists lists = buildHotkeyRows(defaultShortcutTable());
    QCOMPARE(lists.hotkeyRows.size(), 45);
    const QVariantMap first = lists.hotkeyRows.first().toMap();
    QCOMPARE(first.value("id").toString(), QStringLiteral("addSinger"));
    QCOMPARE(first.value("sequence").toString(), QStringLiteral("Ctrl+N"));
    QCOMPARE(first.value("scope").toString(), QStringLiteral("Global"));
    QCOMPARE(first.value("modified").toBool(), false);
    QStringList labels;
    for (const QVariant& row : lists.functionKeyHotbarRows) labels.append(row.toMap().value("label").toString());
    QCOMPARE(labels, (QStringList{"F1 ^^ Singer", "F2 vv Singer", "F3 ^^ Queue", "F4 vv Queue", "F5 Media",
                                  "F6 Library", "F7 Play/EQ/Remote", "F8 Music", "F9 Session History",
                                  "F10 Profiles", "F11 Fullscreen", "F12 Settings"}));

    // These changes bypass the reader's repair, so F2 has two holders, openSearch and the singer
    // action that has it by default, and F5 has none.
    lists = buildHotkeyRows(withChanges({{"showProfilesDialog", ""}, {"showStatisticsDialog", "F10"},
                                         {"openSearch", "F2"}, {"showMediaSettings", "Ctrl+F5"}}));
    labels.clear();
    for (const QVariant& row : lists.functionKeyHotbarRows) labels.append(row.toMap().value("label").toString());
    // The bar keeps twelve entries although no action holds F5 any more.
    QCOMPARE(labels.size(), 12);
    QVERIFY(labels.contains("F10 Statistics"));
    // The bar follows the key and not a fixed list of actions: openSearch takes the place on F2
    // and appears under its full name.
    QVERIFY(labels.contains("F2 Open song search"));
    QVERIFY(!labels.contains("F5 Media"));
    QCOMPARE(lists.functionKeyHotbarRows.last().toMap().value("key").toString(), QStringLiteral("F12"));
    for (const QVariant& row : lists.hotkeyRows) {
      const QVariantMap map = row.toMap();
      // A cleared action keeps its row, with an empty sequence and marked as modified, so the user
      // can still find it and assign a key.
      if (map.value("id") == QLatin1String("showProfilesDialog")) {
        QCOMPARE(map.value("sequence").toString(), QString());
        QVERIFY(map.value("modified").toBool());
      }
    }
  }

  void expandsKeyLists() {
    const ActionKeyAliasMap remembered{{QStringLiteral("Media Play"), QStringLiteral("F5")},
                                       {QStringLiteral("Volume Up"), QStringLiteral("F6")}};
    const ActionKeyAliasMap unsaved{{QStringLiteral("Launch (A)"), QStringLiteral("F5")},
                                    {QStringLiteral("Media Play"), QStringLiteral("F5")}};
    // Aliases stand in for function keys, so a shortcut such as Ctrl+Up comes back alone.
    QCOMPARE(expandShortcutSequences(QStringLiteral("Ctrl+Up"), remembered, unsaved, false),
             QStringList{"Ctrl+Up"});
    QCOMPARE(expandShortcutSequences(QString(), remembered, unsaved, false), QStringList());
    // Each key is followed by its remembered aliases and then by the unsaved ones. Media Play is
    // in both maps but appears once, the second F5 and the empty text add nothing, and "f6" is
    // respelled as F6.
    QCOMPARE(expandShortcutSequences(QStringList{"F5", "F5", "", "f6"}, remembered, unsaved, false),
             (QStringList{"F5", "Media Play", "Launch (A)", "F6", "Volume Up"}));
    QCOMPARE(expandShortcutSequences(QVariant::fromValue(QKeySequence(Qt::Key_F6)), remembered, {}, false),
             (QStringList{"F6", "Volume Up"}));
    // With the last argument true the result is empty even for a key that has aliases.
    QCOMPARE(expandShortcutSequences(QStringLiteral("F5"), remembered, unsaved, true), QStringList());

    // Standard keys follow the platform theme: compare with Qt's own list.
    QStringList expected;
    for (const QKeySequence& binding : QKeySequence::keyBindings(QKeySequence::Undo))
      if (!expected.contains(binding.toString(QKeySequence::PortableText)))
        expected.append(binding.toString(QKeySequence::PortableText));
    // Without this check a platform with no binding for Undo would let the comparisons below pass
    // on two empty lists.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(expandShortcutSequences(static_cast<int>(QKeySequence::Undo), {}, {}, false), expected);
    // JavaScript numbers may arrive as doubles, so a standard key has to be recognised in that
    // form as well as an integer.
    QCOMPARE(expandShortcutSequences(static_cast<double>(QKeySequence::Undo), {}, {}, false), expected);

    QJSEngine engine;
    // A script array reaches the function as a QJSValue inside a QVariant. It mixes a text with a
    // standard key's number, and the results must follow in the array's order.
    const QJSValue list = engine.evaluate(QStringLiteral("[\"F5\", %1]").arg(int(QKeySequence::Undo)));
    QCOMPARE(expandShortcutSequences(QVariant::fromValue(list), {}, {}, false), QStringList{"F5"} + expected);
  }
};

// Standard-key bindings come from the platform theme, which needs a
// QGuiApplication.
QTEST_MAIN(HotkeyTableTest)
#include "tst_hotkey_table.moc"
