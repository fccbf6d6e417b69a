// The shell: dialog flags and their statuses, the start-up window choices
// and their one-time opening behind the profile gate, the operator window
// list and raising on real offscreen windows, and the companion launcher
// on real scripts.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "operator_state_probe.h"
#include "shell/companion_launch.h"
#include "shell/operator_windows.h"

using namespace zarn::qtquick;

namespace {

// Drives the shell side of the operator state and checks what a user would notice: flags, status
// texts, toasts and the signals that announce them. ShellProbe sets inherited members directly to
// reach conditions such as a closed profile gate or an unlocked session history; the tests then
// call the state's own methods, some of them by name through the meta-object. Signal spies are
// created after the preparation, so they count the tested calls alone. The window and launcher
// tests work on live QWindow objects and shell scripts made by the helpers below.
class ShellProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  void setProfileGateClosed(bool closed) { startupProfileSelectionRequired_ = closed; }
  // Replaces the choices in memory, without the status text that setStartupOpenWindow brings.
  void setStartupWindows(const QVariantMap& windows) { startupOpenWindows_ = windows; }
  // Lowers the flag directly, so that a second opening would give itself away by raising it again.
  void hideRemoteQueue() { remoteQueueVisible_ = false; }
  // Opens and unlocks Session History without a password. The same rows fill both lists and the
  // selection goes to 1, so the clearing done by hide and lock can be seen in all three.
  void openSessionHistory(const QVariantList& sessions) {
    auditAdminVisible_ = true;
    auditAdminUnlocked_ = true;
    auditSessionRows_ = sessions;
    auditActionRows_ = sessions;
    selectedAuditSessionIndex_ = 1;
  }
  // Goes up when a deferred load really runs, which tells a refresh that was asked for from one
  // that was carried out.
  int sessionLoads() const { return auditSessionLoads_; }
};

// The caller owns the window and must hold the pointer while a list is being read, as the window
// is destroyed with it. With show set to false the window exists but stays invisible.
std::unique_ptr<QWindow> window(const QString& title, Qt::WindowFlags flags = Qt::Window, bool show = true) {
  auto made = std::make_unique<QWindow>();
  made->setFlags(flags);
  made->setTitle(title);
  made->resize(80, 60);
  if (show) made->show();
  return made;
}

// Expects a QWindow, held as a QObject pointer, behind each entry, and keeps the order of the list
// so that sorting can be checked.
QStringList titles(const QVariantList& windows) {
  QStringList list;
  for (const QVariant& entry : windows) list.append(qobject_cast<QWindow*>(entry.value<QObject*>())->title());
  return list;
}

bool writeScript(const QString& path, const QByteArray& text, bool executable) {
  QFile file(path);
  // Compares with the full length, so a short write counts as a failure too.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return false;
  // Flushes the text to disk before the script is made executable.
  file.close();
  // setPermissions replaces the whole set, so the execute bit depends on the argument alone and
  // not on the defaults the file was created with.
  QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
  if (executable) permissions |= QFile::ExeOwner;
  return file.setPermissions(permissions);
}

}  // namespace

class ShellWindowsTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void initTestCase() {
    // These names decide which file QSettings() opens; startupWindowChoices reads the saved choice
    // back through it.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
  }

  void init() {
    // Called again for each row of a table, not just once for each function, so a row can count on
    // first-run values such as the maximized window mode.
    QVERIFY(home_.prepare());
    home_.forgetSavedEvent();
  }

  // Each show and hide sets its flag and status, also when already so.
  void dialogs_data() {
    // QtTest pairs this table by name with dialogs(), which stands further down, after the session
    // history test. Method and flag are looked up as text at run time.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("status");
    QTest::addRow("about shown") << QByteArray("showAboutDialog") << QByteArray("aboutDialogVisible") << true
                                 << "About Zarn Ruzazid visible";
    QTest::addRow("about hidden") << QByteArray("hideAboutDialog") << QByteArray("aboutDialogVisible") << false
                                  << "About Zarn Ruzazid hidden";
    QTest::addRow("settings shown") << QByteArray("showSettingsDialog") << QByteArray("settingsDialogVisible") << true
                                    << "Settings visible";
    QTest::addRow("settings hidden") << QByteArray("hideSettingsDialog") << QByteArray("settingsDialogVisible")
                                     << false << "Settings hidden";
    QTest::addRow("shortcuts shown") << QByteArray("showShortcutsDialog") << QByteArray("shortcutsDialogVisible")
                                     << true << "Keyboard shortcuts visible";
    QTest::addRow("shortcuts hidden") << QByteArray("hideShortcutsDialog") << QByteArray("shortcutsDialogVisible")
                                      << false << "Keyboard shortcuts hidden";
  }

  // Hiding and locking Session History close it, lock it and clear what
  // it showed; a refresh's deferred load finds it locked and reads nothing.
  void sessionHistoryGate_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("status");
    // The two rows differ in the status text; the checks on flags, rows and signals are the same
    // for both.
    QTest::addRow("hide") << QByteArray("hideAuditAdmin") << "Admin hidden and locked";
    QTest::addRow("lock") << QByteArray("lockAuditAdmin") << "Session History locked";
  }

  void sessionHistoryGate() {
    QFETCH(QByteArray, method);
    QFETCH(QString, status);
    ShellProbe state;
    state.openSessionHistory({QVariantMap{{"name", "Friday"}}});
    // The status is set at once, while the load itself is left to the event loop, so the hide or
    // lock below can still get in before it.
    state.refreshAuditSessions();
    QCOMPARE(state.status(), QStringLiteral("Session history refreshed"));
    // Created after the refresh, so the counts below belong to the hide or lock alone.
    QSignalSpy selection(&state, &ShellProbe::auditSelectionChanged);
    QSignalSpy changed(&state, &ShellProbe::changed);
    // invokeMethod returns false when no invokable method has this name, so a misspelt row fails
    // here.
    QVERIFY(QMetaObject::invokeMethod(&state, method.constData()));
    QCOMPARE(state.status(), status);
    QVERIFY(!state.auditAdminVisible() && !state.auditAdminUnlocked() && !state.auditAdminGateVisible());
    QVERIFY(state.auditSessionRows().isEmpty());
    QVERIFY(state.auditActionRows().isEmpty());
    QCOMPARE(state.selectedAuditSessionIndex(), 0);
    QCOMPARE(selection.count(), 1);
    QCOMPARE(changed.count(), 1);
    // Gives the queued load its turn. It must look at the lock when it runs, not when it was
    // queued.
    QCoreApplication::processEvents();
    QCOMPARE(state.sessionLoads(), 0);

    // Left open, the same refresh loads on the next turn, not before.
    state.openSessionHistory({});
    state.refreshAuditSessions();
    QCOMPARE(state.sessionLoads(), 0);
    QTRY_COMPARE(state.sessionLoads(), 1);

    state.hideAuditAdmin();
    // The history is locked now, so the refresh answers with a hint and queues no load; the count
    // stays at the 1 from the load before.
    state.refreshAuditSessions();
    QCOMPARE(state.status(), QStringLiteral("Unlock Session History to review sessions"));
    QCoreApplication::processEvents();
    QCOMPARE(state.sessionLoads(), 1);
  }

  void dialogs() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, flag);
    QFETCH(bool, visible);
    QFETCH(QString, status);
    ShellProbe state;
    // The second round calls the method on a flag that already has the wanted value, and the
    // status and one signal are expected again.
    for (int round = 0; round < 2; ++round) {
      // Cleared before the spy exists, so a leftover text cannot satisfy the check and the
      // clearing itself is not counted.
      state.setStatusText(QString());
      QSignalSpy changed(&state, &ShellProbe::changed);
      QVERIFY(QMetaObject::invokeMethod(&state, method.constData()));
      QCOMPARE(state.property(flag.constData()).toBool(), visible);
      QCOMPARE(state.status(), status);
      QCOMPARE(changed.count(), 1);
    }
  }

  void windowOpenModeStatus_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("status");
    QTest::addRow("blanks around") << " fullscreen " << "Zarn will open fullscreen";
    // Case matters: "Fullscreen" is unknown and falls back to maximized, which is the mode
    // already, so neither a status nor a signal follows.
    QTest::addRow("capitalised") << "Fullscreen" << "";
  }

  void windowOpenModeStatus() {
    QFETCH(QString, mode);
    QFETCH(QString, status);
    ShellProbe state;
    state.setStatusText(QString());
    QSignalSpy modeChanged(&state, &ShellProbe::operatorWindowOpenModeChanged);
    state.setOperatorWindowOpenMode(mode);
    QCOMPARE(state.status(), status);  // "maximized" is the mode already
    QCOMPARE(modeChanged.count(), status.isEmpty() ? 0 : 1);
    if (!status.isEmpty()) {
      // Coming from fullscreen, the same fallback is a real change, so this time a status follows.
      state.setOperatorWindowOpenMode(QStringLiteral("anything"));
      QCOMPARE(state.operatorWindowOpenMode(), QStringLiteral("maximized"));
      QCOMPARE(state.status(), QStringLiteral("Zarn will open maximized"));
    }
  }

  void startupWindowChoices() {
    ShellProbe state;
    state.setStatusText(QString());
    // An unknown name is ignored outright: no status and no entry in the map.
    state.setStartupOpenWindow(QStringLiteral("spaceship"), true);
    QCOMPARE(state.status(), QString());
    QVERIFY(!state.startupOpenWindows().contains(QStringLiteral("spaceship")));
    QVERIFY(!state.startupOpenWindowEnabled(QStringLiteral("spaceship")));

    state.setStartupOpenWindow(QStringLiteral("equalizer"), true);
    QCOMPARE(state.status(), QStringLiteral("Startup window enabled"));
    QVERIFY(state.startupOpenWindowEnabled(QStringLiteral("equalizer")));
    // Read straight after the call, so the choice must have been stored without a separate save.
    QCOMPARE(QSettings().value(QStringLiteral("application/startupOpenWindows")).toMap().value("equalizer"),
             QVariant(true));
    state.setStatusText(QString());
    // Repeating a choice is no change and leaves the status empty, unlike the dialogs, which
    // report again.
    state.setStartupOpenWindow(QStringLiteral("equalizer"), true);
    QCOMPARE(state.status(), QString());
    state.setStartupOpenWindow(QStringLiteral("equalizer"), false);
    QCOMPARE(state.status(), QStringLiteral("Startup window disabled"));
    QVERIFY(!state.startupOpenWindowEnabled(QStringLiteral("library")));
  }

  // Behind a closed profile gate nothing opens and the next call still
  // works; after that it opens once only.
  void startupWindowsOpenOnceBehindTheGate() {
    ShellProbe state;
    // One entry is false, to show that being in the map is not enough: music stays shut, which
    // fillerDialogVisible() confirms.
    state.setStartupWindows({{"remoteQueue", true}, {"profiles", true}, {"music", false}, {"audience", true}});
    state.setProfileGateClosed(true);
    // A call turned away at the gate must not use up the single opening, or the windows would stay
    // shut once the gate is open.
    state.openStartupWindows();
    QVERIFY(!state.remoteQueueVisible());
    state.setProfileGateClosed(false);
    state.openStartupWindows();
    QVERIFY(state.remoteQueueVisible());
    QVERIFY(state.profilesDialogVisible());
    QVERIFY(!state.fillerDialogVisible());
    // Several windows open in one call, and the text of the remote queue is the one left standing.
    QCOMPARE(state.status(), QStringLiteral("Remote Queue visible"));
    // The audience goes fullscreen where there is a second screen. With one screen the flag must
    // stay false although its entry is true.
    QCOMPARE(state.audienceFullscreen(), QGuiApplication::screens().size() > 1);
    state.hideRemoteQueue();
    // The opening is used up by now, so the flag that was lowered by hand must stay down.
    state.openStartupWindows();
    QVERIFY(!state.remoteQueueVisible());
  }

  // The window menu's list: titled, shown or minimised plain, dialog and
  // tool windows other than the main one, by title in the locale's order.
  void operatorWindowList() {
    ShellProbe state;
    auto main = window(QStringLiteral("Zarn Ruzazid"));
    // Made ahead of Alpha and Beta, so the order of creation differs from the sorted order the
    // list must have.
    auto zeta = window(QStringLiteral("Zeta"));
    auto alpha = window(QStringLiteral("Alpha"), Qt::Dialog);
    auto beta = window(QStringLiteral("Beta"), Qt::Tool);
    auto minimised = window(QStringLiteral("Gamma"));
    minimised->showMinimized();
    auto untitled = window(QString());
    auto hidden = window(QStringLiteral("Hidden"), Qt::Window, false);
    auto popup = window(QStringLiteral("Popup"), Qt::Popup);
    auto splash = window(QStringLiteral("Splash"), Qt::SplashScreen);
    // A plain window by type, left out because input passes through it.
    auto overlay = window(QStringLiteral("Overlay"), Qt::Window | Qt::WindowTransparentForInput);
    QCOMPARE(titles(state.openOperatorWindows(main.get())),
             (QStringList{"Alpha", "Beta", "Gamma", "Zeta"}));
    // The main window meets the conditions itself; it is absent from the list because it was
    // passed in as the one to leave out.
    QVERIFY(isOperatorWindow(main.get()));
    QVERIFY(!isOperatorWindow(nullptr));

    // Raising a minimised window must also restore it, or it would stay out of sight.
    state.raiseOperatorWindow(minimised.get());
    QVERIFY(!(minimised->windowStates() & Qt::WindowMinimized));
    // Minimised again, so the restore by bringAllWindowsToFront is seen apart from the one just
    // checked.
    minimised->showMinimized();
    hidden->setWindowStates(Qt::WindowMinimized);
    state.bringAllWindowsToFront();
    QVERIFY(!(minimised->windowStates() & Qt::WindowMinimized));
    state.raiseOperatorWindow(&state);  // not a window: nothing
  }

  void shellSwitches_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("offStatus");
    QTest::addColumn<QString>("onStatus");
    // Both switches are on at first run, so the test goes through no change, off and on again, and
    // expects a text for the two real changes.
    QTest::addRow("safety mode") << QByteArray("safetyMode") << "Safety Mode off" << "Safety Mode on";
    QTest::addRow("quit protection") << QByteArray("quitProtectionEnabled") << "Quit protection disabled"
                                     << "Quit protection enabled";
  }

  void shellSwitches() {
    QFETCH(QByteArray, property);
    QFETCH(QString, offStatus);
    QFETCH(QString, onStatus);
    ShellProbe state;
    state.setStatusText(QString());
    QVERIFY(state.setProperty(property.constData(), true));  // already on
    QCOMPARE(state.status(), QString());
    QVERIFY(state.setProperty(property.constData(), false));
    QCOMPARE(state.status(), offStatus);
    QVERIFY(state.setProperty(property.constData(), true));
    QCOMPARE(state.status(), onStatus);
  }

  // A real program beside the executable is started detached in its own
  // folder; without the execute bit, or absent, it is not available.
  void companionLaunch() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString marker = folder.filePath(QStringLiteral("marker"));
    // The marker path in the script is relative, so the file turns up where the test looks for it
    // if the program was started in its own folder.
    QVERIFY(writeScript(folder.filePath(QStringLiteral("zarn-tideline")),
                        "#!/bin/sh\npwd > marker\n", true));
    QString message;
    QVERIFY(launchCompanion(CompanionKind::Tideline, folder.path(), &message));
    QCOMPARE(message, QStringLiteral("Launched Zarn Tideline."));
    // The launch does not wait for the script. The shell creates the marker before pwd fills it,
    // so its existence alone would be too early a sign and the size is asked for as well.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker) && QFileInfo(marker).size() > 0, 5000);
    QFile written(marker);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which pwd can spell differently.
    QCOMPARE(QDir(QString::fromUtf8(written.readAll().trimmed())).canonicalPath(), QDir(folder.path()).canonicalPath());

    // The file is there but not executable, and the answer is the same as for a missing program.
    QVERIFY(writeScript(folder.filePath(QStringLiteral("zarn-soundbench")), "#!/bin/sh\n", false));
    QVERIFY(!launchCompanion(CompanionKind::Soundbench, folder.path(), &message));
    QCOMPARE(message, QStringLiteral("Zarn Soundbench is not available. Install the full Zarn package with its "
                                     "companion apps."));
    // Takes away a program that launched a moment ago, so the refusal has to come from a new look
    // at the folder and not from a remembered result.
    QVERIFY(QFile::remove(folder.filePath(QStringLiteral("zarn-tideline"))));
    QVERIFY(!launchCompanion(CompanionKind::Tideline, folder.path(), &message));
    QVERIFY(message.startsWith(QStringLiteral("Zarn Tideline is not available.")));
  }

  // The invokables toast the launcher's message; the test program's folder
  // holds no companion.
  void companionToast() {
    ShellProbe state;
    QSignalSpy toasts(&state, &ShellProbe::toastChanged);
    // A failed launch returns false and still raises a toast, so the user learns why nothing
    // opened.
    QVERIFY(!state.launchTideline());
    QCOMPARE(toasts.count(), 1);
    QVERIFY(state.toastMessage().startsWith(QStringLiteral("Zarn Tideline is not available.")));
    QVERIFY(!state.launchSoundbench());
    // The serial goes up with each toast: two failed launches bring it to 2.
    QCOMPARE(state.toastSerial(), 2);
  }
};

// QWindow needs a QGuiApplication, which this macro provides and the GUI-less one does not.
QTEST_MAIN(ShellWindowsTest)
#include "tst_shell_windows.moc"
