// Real key presses through the real key filter: xdotool types into a window
// of this program on a private X server (xvfb-run), so function keys, media,
// volume and brightness keys arrive as the X server's keysyms mapped by
// Qt's xcb plugin. Covers the guided pass, the calibration prompt, learned
// keys with and without Ctrl, and keys passed on to the window.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "operator_state_probe.h"

namespace {

class KeyWindow : public QRasterWindow {
 public:
  QStringList received;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // xdotool presses a combination's modifiers as keys of their own.
    const int key = event->key();
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta) return;
    received.append(QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText));
  }
  void paintEvent(QPaintEvent*) override {}
};

// Types the keys (xdotool names) and lets the events arrive.
bool type(const QStringList& keys) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                                                       QStringLiteral("30")} + keys);
  if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0) {
    qWarning("xdotool: %s", xdotool.readAllStandardError().constData());
    return false;
  }
  QTest::qWait(150);
  return true;
}

}  // namespace

class HotkeysX11Test : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
    QVERIFY(home_.prepare());
    home_.forgetSavedEvent();
  }

  void learnsAMediaKeyRow() {
    OperatorStateProbe state;
    KeyWindow window;
    window.resize(320, 200);
    window.show();
    window.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy aliases(&state, &OperatorStateProbe::actionKeyAliasActivated);

    // Outside a pass, an unlearned key opens the prompt; letters pass on.
    QVERIFY(type({QStringLiteral("a"), QStringLiteral("XF86MonBrightnessUp")}));
    QTRY_COMPARE(state.actionKeyCalibrationSequence(), QStringLiteral("Monitor Brightness Up"));
    QCOMPARE(state.actionKeyCalibrationLabel(), QStringLiteral("Brightness Up"));
    QCOMPARE(window.received, QStringList{QStringLiteral("A")});

    state.startActionKeyLearning();
    QVERIFY(!state.actionKeyCalibrationVisible());
    QVERIFY(type({QStringLiteral("XF86AudioLowerVolume"), QStringLiteral("F2")}));
    QTRY_COMPARE(state.status(), QStringLiteral("Press F3"));
    // The wrong function key, with or without a modifier, asks again and
    // never reaches the window.
    QVERIFY(type({QStringLiteral("F5")}));
    QCOMPARE(state.status(), QStringLiteral("Press F3 to continue learning the function row"));
    QVERIFY(type({QStringLiteral("shift+F3"), QStringLiteral("a")}));
    QCOMPARE(state.actionKeyLearningTarget(), QStringLiteral("F3"));
    QCOMPARE(window.received, (QStringList{QStringLiteral("A"), QStringLiteral("A")}));
    QVERIFY(type({QStringLiteral("F3"), QStringLiteral("XF86AudioPlay"), QStringLiteral("XF86MonBrightnessUp"),
                  QStringLiteral("F6"), QStringLiteral("F7"), QStringLiteral("F8"), QStringLiteral("F9"),
                  QStringLiteral("F10"), QStringLiteral("F11")}));
    QTRY_COMPARE(state.actionKeyLearningTarget(), QStringLiteral("F12"));
    QVERIFY(type({QStringLiteral("F12")}));
    QTRY_COMPARE(state.status(), QStringLiteral("Function row learned"));
    QCOMPARE(state.actionKeyAliasCount(), 3);
    QCOMPARE(aliases.count(), 0);
    QCOMPARE(QSettings().value(QStringLiteral("actionKeyAliases/Media%20Play")).toString(), QStringLiteral("F4"));

    // Learned keys act as their function keys' actions.
    QVERIFY(type({QStringLiteral("XF86AudioPlay"), QStringLiteral("XF86MonBrightnessUp"),
                  QStringLiteral("XF86AudioLowerVolume")}));
    QTRY_COMPARE(aliases.count(), 3);
    QCOMPARE(aliases.at(0).first().toString(), QStringLiteral("selectNextQueueSong"));
    QCOMPARE(aliases.at(1).first().toString(), QStringLiteral("showMediaSettings"));
    QCOMPARE(aliases.at(2).first().toString(), QStringLiteral("selectPreviousSingerAlt"));
    QVERIFY(state.shortcutSequences(QStringLiteral("F4")).contains(QStringLiteral("Media Play")));

    // With Ctrl it is another key: the prompt, then an answer for the run.
    QVERIFY(type({QStringLiteral("ctrl+XF86AudioPlay")}));
    QTRY_COMPARE(state.actionKeyCalibrationSequence(), QStringLiteral("Ctrl+Media Play"));
    state.assignActionKeyAlias(QStringLiteral("f6"), true);
    QCOMPARE(state.status(), QStringLiteral("Ctrl+Media Play will act like F6"));
    QVERIFY(type({QStringLiteral("ctrl+XF86AudioPlay")}));
    QTRY_COMPARE(aliases.count(), 4);
    QCOMPARE(aliases.last().first().toString(), QStringLiteral("showLibraryDialog"));
    QCOMPARE(window.received.size(), 2);
  }
};

// Runs itself again under xvfb-run, with Qt's xcb plugin, on a display of
// its own.
int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("ZARN_KEYBOARD_TEST_DISPLAY")) {
    qputenv("ZARN_KEYBOARD_TEST_DISPLAY", "1");
    qputenv("QT_QPA_PLATFORM", "xcb");
    std::vector<char*> arguments{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                 const_cast<char*>("-screen 0 1024x768x24 -nolisten tcp")};
    for (int index = 0; index < argc; ++index) arguments.push_back(argv[index]);
    arguments.push_back(nullptr);
    execvp("xvfb-run", arguments.data());
    std::perror("xvfb-run (install the packages of scripts/packages.d/test-keyboard.txt)");
    return 1;
  }
  QGuiApplication application(argc, argv);
  HotkeysX11Test test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_hotkeys_x11.moc"
