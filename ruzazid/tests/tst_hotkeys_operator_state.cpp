// The keyboard in the operator state: shortcut edits with their refusals,
// saves and statuses, what the next start reads back, the Hotkey Bar, and
// the learning of a media-key function row through the real key filter.
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "operator_state_probe.h"

namespace {

// An aggregate with defaults, so a test can write {Qt::Key_F2} for a plain press and name the
// modifiers or the repeat flag only where they matter.
struct KeyPress {
  int key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  bool autoRepeat = false;
};

// Sends a press through the state's application event filter; whether it
// was taken.
bool press(OperatorStateProbe& state, KeyPress key) {
  // The target is a bare QObject that lives only for this call. The filter is called directly, so
  // no event loop or focused window is needed, and its return value is the answer: true means the
  // press was consumed, false that it would travel on. The event text stays empty, even for
  // letters.
  QObject target;
  QKeyEvent event(QEvent::KeyPress, key.key, key.modifiers, QString(), key.autoRepeat);
  return state.eventFilter(&target, &event);
}

// Sets an alias that a calibration answer made not to be remembered.
class AliasProbe : public OperatorStateProbe {
 public:
  // Writes to the inherited map itself, so there is no prompt to answer, no status and no write to
  // the settings. An entry already held for the key is replaced.
  void setUnsavedAlias(const QString& key, const QString& functionKey) {
    unsavedActionKeyAliases_.insert(key, functionKey);
  }
};

// The fallback text keeps an absent key apart from one stored as an empty string, which is how a
// cleared shortcut is saved. A new QSettings is built for each call, and it finds its store
// through the organization and application names set in initTestCase.
QString stored(const QString& key) { return QSettings().value(key, QStringLiteral("<missing>")).toString(); }

}  // namespace

// Each test builds its own probe. Where a test needs a restart, it closes the scope of one probe,
// or of a QSettings that seeds the store, before it builds the next, which then reads back what
// was saved.
class HotkeysOperatorStateTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  // The default QSettings constructor derives its location from these two names, so they have to
  // be set before any probe or store is created.
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
  }

  // Qt Test calls this before every test function and before every data row, so each row of
  // editsAShortcut gets its own preparation.
  void init() {
    QVERIFY(home_.prepare());
    home_.forgetSavedEvent();
  }

  // Each row makes one edit from the default keys. The column "after" holds the sequence expected
  // afterwards, so for a refusal it is simply the action's default.
  void editsAShortcut_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("after");
    QTest::addRow("assigned") << "showFillerDialog" << " ctrl+alt+9 " << "Shortcut updated" << "Ctrl+Alt+9";
    // Blanks are trimmed to an empty sequence, which counts as a request to clear and not as a
    // sequence that fails to parse.
    QTest::addRow("cleared by blanks") << "openSearch" << "   " << "Shortcut cleared" << "";
    QTest::addRow("unparsable") << "openSearch" << "Ctrl+Nonsense" << "Invalid keyboard shortcut" << "Ctrl+F";
    QTest::addRow("Quit's Ctrl+Q") << "showQueueTab" << "Ctrl+Q" << "Shortcut is reserved for Quit" << "Alt+Q";
    QTest::addRow("Quit's Meta+Q") << "addSinger" << "meta+q" << "Shortcut is reserved for Quit" << "Ctrl+N";
    QTest::addRow("held by another") << "showFillerDialog" << "Ctrl+F" << "Shortcut is already assigned"
                                     << "Shift+F8";
    // Return belongs to an action of another scope, and sharing it is refused all the same.
    QTest::addRow("held across scopes") << "addSinger" << "Return" << "Shortcut is already assigned" << "Ctrl+N";
  }

  void editsAShortcut() {
    QFETCH(QString, id);
    QFETCH(QString, sequence);
    QFETCH(QString, status);
    QFETCH(QString, after);
    OperatorStateProbe state;
    // The first change announces the rows built at start-up.
    state.announceChange();
    // The spy is attached after the announcement above, so it counts only what the edit itself
    // emits.
    QSignalSpy rows(&state, &OperatorStateProbe::hotkeysChanged);
    const QString before = state.hotkeySequence(id);
    state.setHotkeySequence(id, sequence);
    QCOMPARE(state.status(), status);
    QCOMPARE(state.hotkeySequence(id), after);
    // Derived from the sequences and not from the status. The row "assigned" goes from Shift+F8 to
    // Ctrl+Alt+9 and expects one signal, while "unparsable" stays at Ctrl+F and expects none.
    const bool changed = after != before;
    QCOMPARE(rows.count(), changed ? 1 : 0);
    // A change is saved at once; a refusal writes nothing.
    const QString key = stored(QStringLiteral("shortcuts/") + id);
    // A clear counts as a change, so its empty string must really be in the store. After a refusal
    // the key may be absent or hold the unchanged sequence, and both are accepted.
    if (changed) QCOMPARE(key, after);
    else QVERIFY2(key == after || key == QLatin1String("<missing>"), qPrintable(key));
    for (const QVariant& row : state.hotkeyRows()) {
      const QVariantMap map = row.toMap();
      if (map.value("id") != id) continue;
      QCOMPARE(map.value("sequence").toString(), after);
      // In these rows the sequence before the edit is the default, so a changed shortcut is also a
      // modified one.
      QCOMPARE(map.value("modified").toBool(), changed);
    }
  }

  void editsThatDoNothing() {
    OperatorStateProbe state;
    state.setStatusText(QStringLiteral("before"));
    QSignalSpy changed(&state, &OperatorStateProbe::changed);
    state.setHotkeySequence(QStringLiteral("notAnAction"), QStringLiteral("Ctrl+9"));
    // The comparison is made on the normalized sequence: ctrl+f is the Ctrl+F that openSearch
    // already holds, so nothing is announced.
    state.setHotkeySequence(QStringLiteral("openSearch"), QStringLiteral("ctrl+f"));
    state.resetHotkeySequence(QStringLiteral("notAnAction"));
    QCOMPARE(changed.count(), 0);
    state.setHotkeySequence(QStringLiteral("openSearch"), QString());
    QCOMPARE(state.status(), QStringLiteral("Shortcut cleared"));
    state.setStatusText(QStringLiteral("before"));
    // The real clear just above emitted signals of its own, so the spy is emptied before the
    // second clear, which finds the shortcut already empty.
    changed.clear();
    state.setHotkeySequence(QStringLiteral("openSearch"), QStringLiteral(" "));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(state.status(), QStringLiteral("before"));
    QCOMPARE(state.hotkeySequence(QStringLiteral("notAnAction")), QString());
  }

  void resetsShortcuts() {
    OperatorStateProbe state;
    state.setHotkeySequence(QStringLiteral("showFillerDialog"), QStringLiteral("Ctrl+Alt+9"));
    state.resetHotkeySequence(QStringLiteral("showFillerDialog"));
    QCOMPARE(state.status(), QStringLiteral("Shortcut reset"));
    QCOMPARE(state.hotkeySequence(QStringLiteral("showFillerDialog")), QStringLiteral("Shift+F8"));
    // A reset writes the default out in full and does not remove the key from the store.
    QCOMPARE(stored(QStringLiteral("shortcuts/showFillerDialog")), QStringLiteral("Shift+F8"));

    // Another action took the default meanwhile: two actions on one key
    // would make the toolkit fire neither.
    state.setHotkeySequence(QStringLiteral("openSearch"), QString());
    // This works only because openSearch gave up Ctrl+F one step earlier. Otherwise the assignment
    // would be refused as already held.
    state.setHotkeySequence(QStringLiteral("addSinger"), QStringLiteral("Ctrl+F"));
    state.resetHotkeySequence(QStringLiteral("openSearch"));
    QCOMPARE(state.status(), QStringLiteral("Shortcut is already assigned"));
    QCOMPARE(state.hotkeySequence(QStringLiteral("openSearch")), QString());

    // Leaves a pass running with Volume Down learned as F1, so the full reset below has both a
    // pass to end and an alias to remove.
    state.startActionKeyLearning();
    QVERIFY(press(state, {Qt::Key_VolumeDown}));
    // Both spies start after the press, so each count of one belongs to resetAllHotkeys alone.
    QSignalSpy calibration(&state, &OperatorStateProbe::actionKeyCalibrationChanged);
    QSignalSpy learning(&state, &OperatorStateProbe::actionKeyLearningChanged);
    state.resetAllHotkeys();
    QCOMPARE(state.status(), QStringLiteral("All shortcuts reset"));
    // The single reset was refused because addSinger held Ctrl+F. Resetting everything sends
    // addSinger back to Ctrl+N as well, so both defaults fit again.
    QCOMPARE(state.hotkeySequence(QStringLiteral("openSearch")), QStringLiteral("Ctrl+F"));
    QCOMPARE(state.hotkeySequence(QStringLiteral("addSinger")), QStringLiteral("Ctrl+N"));
    QCOMPARE(calibration.count(), 1);
    QCOMPARE(learning.count(), 1);
    QVERIFY(!state.actionKeyLearningVisible());
    QCOMPARE(state.actionKeyAliasCount(), 0);
    QCOMPARE(stored(QStringLiteral("actionKeyAliases/Volume%20Down")), QStringLiteral("<missing>"));
  }

  // What the operator accepted comes back at the next start, including
  // what older versions' repairs would have undone.
  void acceptedEditsSurviveARestart() {
    {
      // The inner scope destroys this state before the second one is built, so the checks below
      // can rely only on what was stored.
      OperatorStateProbe state;
      state.setHotkeySequence(QStringLiteral("showProfilesDialog"), QString());
      state.setHotkeySequence(QStringLiteral("showStatisticsDialog"), QStringLiteral("F10"));
      state.setHotkeySequence(QStringLiteral("showHistoryDialog"), QString());
      state.setHotkeySequence(QStringLiteral("toggleThemeEditor"), QStringLiteral("Ctrl+Alt+T"));
      state.setHotkeySequence(QStringLiteral("toggleRuzazidPanelMode"), QStringLiteral("Ctrl+7"));
      // The order matters: F7 is the default of toggleRuzazidPanelMode, which moved to Ctrl+7 in
      // the line before. With the two swapped, this edit would be refused.
      state.setHotkeySequence(QStringLiteral("showFillerDialog"), QStringLiteral("F7"));
      state.setHotkeySequence(QStringLiteral("showMediaSettings"), QStringLiteral("Ctrl+Alt+M"));
      // The status tells only about the last edit. The earlier ones are proved by the values read
      // back after the restart.
      QCOMPARE(state.status(), QStringLiteral("Shortcut updated"));
    }
    OperatorStateProbe state;
    QCOMPARE(state.hotkeySequence(QStringLiteral("showProfilesDialog")), QString());
    QCOMPARE(state.hotkeySequence(QStringLiteral("showStatisticsDialog")), QStringLiteral("F10"));
    QCOMPARE(state.hotkeySequence(QStringLiteral("showHistoryDialog")), QString());
    QCOMPARE(state.hotkeySequence(QStringLiteral("toggleThemeEditor")), QStringLiteral("Ctrl+Alt+T"));
    QCOMPARE(state.hotkeySequence(QStringLiteral("toggleRuzazidPanelMode")), QStringLiteral("Ctrl+7"));
    QCOMPARE(state.hotkeySequence(QStringLiteral("showFillerDialog")), QStringLiteral("F7"));
    QCOMPARE(state.hotkeySequence(QStringLiteral("showMediaSettings")), QStringLiteral("Ctrl+Alt+M"));
    // The bar's labels join key and action, so this label shows that the bar follows the edited
    // shortcut.
    bool statisticsOnTheBar = false;
    for (const QVariant& row : state.functionKeyHotbarRows())
      statisticsOnTheBar |= row.toMap().value("label") == QLatin1String("F10 Statistics");
    QVERIFY(statisticsOnTheBar);
  }

  // A group an older version wrote is repaired at start and written back
  // whole, which Python's configparser reads as this version wrote it.
  void olderGroupIsRepairedAndWrittenBack() {
    {
      // The scope ends before the state is built, so the seeded values are written out by then.
      // Only four shortcuts are seeded, and the zarnShortcutTable entry is left out.
      QSettings store;
      store.setValue(QStringLiteral("shortcuts/toggleThemeEditor"), QStringLiteral("F5"));
      store.setValue(QStringLiteral("shortcuts/selectNextQueueSong"), QStringLiteral("F3"));
      store.setValue(QStringLiteral("shortcuts/openSearch"), QStringLiteral("Ctrl+Q"));
      store.setValue(QStringLiteral("shortcuts/jogForward"), QString());
      store.setValue(QStringLiteral("actionKeyAliases/Toggle%20Media%20Play%2FPause"), QStringLiteral(" f10 "));
    }
    const QString path = QSettings().fileName();
    {
      OperatorStateProbe state;
      // The repairs show at once: F3 becomes F4 for selectNextQueueSong, and openSearch falls back
      // to Ctrl+F because Ctrl+Q is reserved for Quit.
      QCOMPARE(state.hotkeySequence(QStringLiteral("selectNextQueueSong")), QStringLiteral("F4"));
      QCOMPARE(state.hotkeySequence(QStringLiteral("openSearch")), QStringLiteral("Ctrl+F"));
      QCOMPARE(state.actionKeyAliasCount(), 1);
      // Another process reads the file next, so the settings must be on disk before it starts.
      QVERIFY(state.saveSettingsNow(true));
    }
    QProcess python;
    // Two parser defaults have to be switched off. Interpolation would treat the percent signs in
    // the alias keys as references, and the standard optionxform would turn names such as
    // toggleThemeEditor into lower case.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import configparser, json, sys
parser = configparser.ConfigParser(interpolation=None)
parser.optionxform = str
parser.read(sys.argv[1], encoding="utf-8")
print(json.dumps({"shortcuts": dict(parser["shortcuts"]), "aliases": dict(parser["actionKeyAliases"])}))
)"),
                                             path});
    QVERIFY(python.waitForFinished(10000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonObject written = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    const QJsonObject shortcuts = written.value("shortcuts").toObject();
    // The group is written whole although only four shortcuts were seeded. The count includes the
    // zarnShortcutTable entry.
    QCOMPARE(shortcuts.size(), 46);
    QCOMPARE(shortcuts.value("selectNextQueueSong").toString(), QStringLiteral("F4"));
    QCOMPARE(shortcuts.value("toggleThemeEditor").toString(), QStringLiteral("Ctrl+Shift+T"));
    QCOMPARE(shortcuts.value("openSearch").toString(), QStringLiteral("Ctrl+F"));
    // An empty value means a shortcut cleared on purpose, so the repair must not fill in a default
    // for it.
    QCOMPARE(shortcuts.value("jogForward").toString(), QString());
    // The last plus is the key itself and the others are separators, which makes this a good value
    // for checking that the text survives the file format.
    QCOMPARE(shortcuts.value("increasePlaybackVolume").toString(), QStringLiteral("Alt+Shift++"));
    QCOMPARE(shortcuts.value("zarnShortcutTable").toString(), QStringLiteral("2"));
    // The INI escapes the key's own percent signs once more.
    QCOMPARE(written.value("aliases").toObject().value("Toggle%2520Media%2520Play%252FPause").toString(),
             QStringLiteral("F10"));
  }

  void hotbarVisibility() {
    OperatorStateProbe state;
    QVERIFY(!state.functionKeyHotbarVisible());
    // Setting the start-up choice also shows the bar at once.
    state.setFunctionKeyHotbarVisibleAtStartup(true);
    QVERIFY(state.functionKeyHotbarVisible());
    QCOMPARE(stored(QStringLiteral("application/functionKeyHotbarVisibleAtStartup")), QStringLiteral("true"));
    // The toggle changes only the present visibility; the start-up choice stays true.
    state.toggleFunctionKeyHotbar();
    QVERIFY(!state.functionKeyHotbarVisible());
    QVERIFY(state.functionKeyHotbarVisibleAtStartup());
    // The choice already has this value, so the call changes nothing and the hidden bar stays
    // hidden.
    state.setFunctionKeyHotbarVisibleAtStartup(true);
    QVERIFY(!state.functionKeyHotbarVisible());
    QCOMPARE(state.functionKeyCalibrationChoices().size(), 12);
    QCOMPARE(state.functionKeyCalibrationChoices().last(), QStringLiteral("F12"));
  }

  void guidedPassLearnsTheRow() {
    OperatorStateProbe state;
    // No pass is running yet, so an unlearned key opens the prompt. Dismissing it does not stop
    // the same key from being learned as F1 below.
    QVERIFY(press(state, {Qt::Key_VolumeDown}));
    QVERIFY(state.actionKeyCalibrationVisible());
    state.dismissActionKeyCalibration();

    state.startActionKeyLearning();
    QCOMPARE(state.status(), QStringLiteral("Press F1"));
    QCOMPARE(state.actionKeyLearningTarget(), QStringLiteral("F1"));
    QCOMPARE(state.actionKeyLearningProgress(), QStringLiteral("1 of 12"));
    // Letters, the space bar and auto-repeats are not taken during a pass and do not advance it. A
    // held key therefore cannot fill several places in the row.
    QVERIFY(!press(state, {Qt::Key_A}));
    QVERIFY(!press(state, {Qt::Key_Space}));
    QVERIFY(!press(state, {Qt::Key_VolumeUp, Qt::NoModifier, true}));
    QVERIFY(press(state, {Qt::Key_VolumeDown}));
    QCOMPARE(stored(QStringLiteral("actionKeyAliases/Volume%20Down")), QStringLiteral("F1"));
    QCOMPARE(state.status(), QStringLiteral("Press F2"));
    // A real function key that matches the target confirms its place without needing an alias.
    QVERIFY(press(state, {Qt::Key_F2}));
    QCOMPARE(state.actionKeyLearningTarget(), QStringLiteral("F3"));

    QSignalSpy aliases(&state, &OperatorStateProbe::actionKeyAliasActivated);
    // A function key other than the target is still taken, so its action cannot fire in the middle
    // of a pass. The target stays at F3, and Shift+F3 below does not count as F3 either.
    QVERIFY(press(state, {Qt::Key_F5}));
    QCOMPARE(state.status(), QStringLiteral("Press F3 to continue learning the function row"));
    QVERIFY(press(state, {Qt::Key_F3, Qt::ShiftModifier}));
    QCOMPARE(state.actionKeyLearningTarget(), QStringLiteral("F3"));
    QCOMPARE(aliases.count(), 0);
    QVERIFY(press(state, {Qt::Key_F3}));
    QCOMPARE(state.status(), QStringLiteral("Press F4"));
    // Only Volume Down has an alias so far, as F2 and F3 confirmed themselves.
    QCOMPARE(state.actionKeyAliasCount(), 1);

    // These eight presses fill F4 to F11 in order: Media Previous becomes F4, Media Next F5 and
    // Brightness Up F7, while the others are the function keys expected at their places.
    for (int key : {Qt::Key_MediaPrevious, Qt::Key_MediaNext, Qt::Key_F6, Qt::Key_MonBrightnessUp, Qt::Key_F8,
                    Qt::Key_F9, Qt::Key_F10, Qt::Key_F11})
      QVERIFY(press(state, {key}));
    QCOMPARE(state.actionKeyLearningProgress(), QStringLiteral("12 of 12"));
    QVERIFY(press(state, {Qt::Key_LaunchA, Qt::ControlModifier}));
    QCOMPARE(state.status(), QStringLiteral("Function row learned"));
    QVERIFY(!state.actionKeyLearningVisible());
    QCOMPARE(state.actionKeyLearningProgress(), QString());
    QCOMPARE(state.actionKeyLearningTarget(), QString());
    // The five are Volume Down, Media Previous, Media Next, Brightness Up and Ctrl+Launch (A); the
    // modifier is part of the learned key.
    QCOMPARE(state.actionKeyAliasCount(), 5);
    QCOMPARE(stored(QStringLiteral("actionKeyAliases/Monitor%20Brightness%20Up")), QStringLiteral("F7"));
    // A learned key with a modifier works for the run but is not stored.
    QCOMPARE(stored(QStringLiteral("actionKeyAliases/Ctrl%2BLaunch%20%28A%29")), QStringLiteral("<missing>"));
    QVERIFY(state.shortcutSequences(QStringLiteral("F12")).contains(QStringLiteral("Ctrl+Launch (A)")));

    // With the pass over, a learned key triggers the action of its function key: Brightness Up
    // stands for F7 and so gives toggleRuzazidPanelMode.
    QVERIFY(press(state, {Qt::Key_MonBrightnessUp}));
    QCOMPARE(aliases.count(), 1);
    QCOMPARE(aliases.last().first().toString(), QStringLiteral("toggleRuzazidPanelMode"));
    QVERIFY(press(state, {Qt::Key_LaunchA, Qt::ControlModifier}));
    QCOMPARE(aliases.last().first().toString(), QStringLiteral("showSettingsDialog"));
    // A plain press of the same key is another, unlearned key.
    QVERIFY(press(state, {Qt::Key_LaunchA}));
    QVERIFY(state.actionKeyCalibrationVisible());
    QCOMPARE(aliases.count(), 2);
  }

  void cancelledPassKeepsWhatItLearned() {
    {
      OperatorStateProbe state;
      state.startActionKeyLearning();
      QVERIFY(press(state, {Qt::Key_MediaPlay}));
      state.cancelActionKeyLearning();
      QCOMPARE(state.status(), QStringLiteral("Function row learning cancelled"));
      QVERIFY(!state.actionKeyLearningVisible());
      // A marker text shows that a second cancel, with no pass running, leaves the status alone.
      state.setStatusText(QStringLiteral("before"));
      state.cancelActionKeyLearning();
      QCOMPARE(state.status(), QStringLiteral("before"));
    }
    OperatorStateProbe state;
    // Media Play was saved when it was pressed and not at the end of the pass, so cancelling does
    // not lose it.
    QCOMPARE(state.actionKeyAliasCount(), 1);
    // The function key itself comes first and the learned key follows it.
    QCOMPARE(state.shortcutSequences(QStringList{QStringLiteral("F1")}),
             (QStringList{QStringLiteral("F1"), QStringLiteral("Media Play")}));
  }

  void calibrationPrompt() {
    OperatorStateProbe state;
    QSignalSpy aliases(&state, &OperatorStateProbe::actionKeyAliasActivated);
    QVERIFY(press(state, {Qt::Key_LaunchA}));
    QCOMPARE(state.status(), QStringLiteral("Action key detected"));
    QCOMPARE(state.actionKeyCalibrationLabel(), QStringLiteral("Launch (A)"));
    // A second press while the prompt is open passes on.
    QVERIFY(!press(state, {Qt::Key_LaunchA}));
    QVERIFY(!press(state, {Qt::Key_A}));
    // A different unlearned key is still taken while the prompt is open, and the prompt moves on
    // to that key.
    QVERIFY(press(state, {Qt::Key_MonBrightnessUp}));
    QCOMPARE(state.actionKeyCalibrationSequence(), QStringLiteral("Monitor Brightness Up"));
    QCOMPARE(state.actionKeyCalibrationLabel(), QStringLiteral("Brightness Up"));

    // F13 is outside F1 to F12 and Esc is no function key, so both answers are refused and the
    // prompt stays open for another try.
    state.assignActionKeyAlias(QStringLiteral("F13"), true);
    QCOMPARE(state.status(), QStringLiteral("Choose a function key from F1 to F12"));
    state.assignActionKeyAlias(QStringLiteral("Esc"), true);
    QVERIFY(state.actionKeyCalibrationVisible());
    // The answer is trimmed and its case ignored, so " f5 " is F5. The false argument keeps the
    // alias for this run only, which is why the store has no entry for it below.
    state.assignActionKeyAlias(QStringLiteral(" f5 "), false);
    QCOMPARE(state.status(), QStringLiteral("Brightness Up will act like F5"));
    QVERIFY(!state.actionKeyCalibrationVisible());
    QCOMPARE(stored(QStringLiteral("actionKeyAliases/Monitor%20Brightness%20Up")), QStringLiteral("<missing>"));
    state.setStatusText(QStringLiteral("before"));
    // The prompt has closed, so there is no key to assign and even a valid answer is ignored.
    state.assignActionKeyAlias(QStringLiteral("F6"), true);
    QCOMPARE(state.status(), QStringLiteral("before"));

    QVERIFY(press(state, {Qt::Key_MonBrightnessUp}));
    QCOMPARE(aliases.count(), 1);
    QCOMPARE(aliases.last().first().toString(), QStringLiteral("showMediaSettings"));
    // Once the media settings leave F5 and nothing holds it, the key passes on.
    state.setHotkeySequence(QStringLiteral("showMediaSettings"), QStringLiteral("Ctrl+M"));
    QVERIFY(!press(state, {Qt::Key_MonBrightnessUp}));

    // Dismissed, a key never prompts again in this run.
    QVERIFY(press(state, {Qt::Key_Display}));
    QCOMPARE(state.actionKeyCalibrationLabel(), QStringLiteral("Display Switch"));
    state.dismissActionKeyCalibration();
    QVERIFY(!state.actionKeyCalibrationVisible());
    QVERIFY(!press(state, {Qt::Key_Display}));
    // This key is passed on without a prompt although it was never dismissed.
    QVERIFY(!press(state, {Qt::Key_KeyboardLightOnOff}));
  }

  void unsavedAnswersLastTheRun() {
    {
      QSettings store;
      store.setValue(QStringLiteral("actionKeyAliases/Media%20Play"), QStringLiteral("F5"));
    }
    {
      AliasProbe state;
      QSignalSpy aliases(&state, &OperatorStateProbe::actionKeyAliasActivated);
      QVERIFY(press(state, {Qt::Key_MediaPlay}));
      QCOMPARE(aliases.last().first().toString(), QStringLiteral("showMediaSettings"));
      // From here Media Play has a saved alias, F5, and an unsaved one, F6. The unsaved one wins,
      // so the action changes from showMediaSettings to showLibraryDialog.
      state.setUnsavedAlias(QStringLiteral("Media Play"), QStringLiteral("F6"));
      QVERIFY(press(state, {Qt::Key_MediaPlay}));
      QCOMPARE(aliases.last().first().toString(), QStringLiteral("showLibraryDialog"));
      // A key with both a saved and an unsaved alias is counted once.
      QCOMPARE(state.actionKeyAliasCount(), 1);

      // Media Stop is not learned yet, so this press opens the prompt that the next line answers
      // for the run only.
      QVERIFY(press(state, {Qt::Key_MediaStop}));
      state.assignActionKeyAlias(QStringLiteral("F2"), false);
      QCOMPARE(state.actionKeyAliasCount(), 2);
      QVERIFY(press(state, {Qt::Key_MediaStop}));
      QCOMPARE(aliases.last().first().toString(), QStringLiteral("selectNextSingerAlt"));
    }
    // After the restart the saved F5 applies to Media Play again, and Media Stop is unknown and
    // prompts once more.
    AliasProbe state;
    QCOMPARE(state.actionKeyAliasCount(), 1);
    QSignalSpy aliases(&state, &OperatorStateProbe::actionKeyAliasActivated);
    QVERIFY(press(state, {Qt::Key_MediaPlay}));
    QCOMPARE(aliases.last().first().toString(), QStringLiteral("showMediaSettings"));
    QVERIFY(press(state, {Qt::Key_MediaStop}));
    QVERIFY(state.actionKeyCalibrationVisible());

    state.clearActionKeyAliases();
    QCOMPARE(state.status(), QStringLiteral("Learned action-key overrides cleared"));
    QCOMPARE(state.actionKeyAliasCount(), 0);
    QCOMPARE(stored(QStringLiteral("actionKeyAliases/Media%20Play")), QStringLiteral("<missing>"));
    // With nothing left to clear, the second call must leave this marker text in place.
    state.setStatusText(QStringLiteral("before"));
    state.clearActionKeyAliases();
    QCOMPARE(state.status(), QStringLiteral("before"));
  }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(HotkeysOperatorStateTest)
#include "tst_hotkeys_operator_state.moc"
