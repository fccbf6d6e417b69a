// The audience window's placement: the show, hide and fullscreen reducers,
// the index helpers, labels and corner, the operator state's invokables,
// and a real two-screen X server (one wide Xvfb screen split into two
// monitors by xrandr, under openbox) where xwininfo reads where a window put
// at the published corner, and one made fullscreen there, actually land.
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "audience/audience_window_placement.h"
#include "operator_state_probe.h"

using namespace zarn::qtquick;

namespace {

// Exactly one of the two screens is primary, chosen by the argument. They stand side by side, 1280
// and 1920 wide, so the second begins at x 1280. Its name is a single space so that the label test
// meets a name that is blank without being empty.
QList<ScreenDescriptor> twoScreens(bool primaryFirst) {
  return {{QStringLiteral("Booth"), QSize(1280, 720), QPoint(0, 0), primaryFirst},
          {QStringLiteral(" "), QSize(1920, 1080), QPoint(1280, 0), !primaryFirst}};
}

}  // namespace

// The slots share only home_, which is prepared again before each OperatorStateProbe is built.
// placementChild and twoScreensOnARealServer are two halves of one check, run in two processes and
// joined by a report file.
class AudienceWindowPlacementTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void initTestCase() {
    // Qt builds its settings and data paths from these two names, so they are set before the home
    // is prepared.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid Audience Placement Test"));
    QVERIFY(home_.prepare());
  }

  // The rows fit one rule: clamp the index into the screen list, then step on by one if it landed
  // on the primary. A primary of -1 means unknown and leaves the clamped index alone.
  void showMovesOffThePrimary_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("primary");
    QTest::addColumn<int>("expected");
    QTest::newRow("primary first: off it") << 0 << 2 << 0 << 1;
    // 5 clamps to 1, which is the primary, and the step after the last screen wraps to 0.
    QTest::newRow("primary second, invalid stored index") << 5 << 2 << 1 << 0;
    QTest::newRow("negative index") << -1 << 3 << 0 << 1;
    QTest::newRow("a chosen second screen stays") << 2 << 3 << 0 << 2;
    QTest::newRow("primary unknown") << 1 << 2 << -1 << 1;
    // 4 clamps to 0, the primary, and with one screen the step wraps back to 0, so the window
    // still gets a screen.
    QTest::newRow("one screen") << 4 << 1 << 0 << 0;
    QTest::newRow("no screen") << 1 << 0 << -1 << 0;
  }
  void showMovesOffThePrimary() {
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(int, primary);
    QFETCH(int, expected);
    // Each row runs with both values because a show has to carry the fullscreen flag through
    // unchanged while it sets visible.
    for (const bool fullscreen : {false, true}) {
      const AudienceWindowChange change = audienceWindowAfterShow(index, fullscreen, count, primary);
      QCOMPARE(change.screenIndex, expected);
      QVERIFY(change.visible);
      QCOMPARE(change.fullscreen, fullscreen);
      QCOMPARE(change.status, QStringLiteral("Audience window visible"));
    }
  }

  void indexHelpers() {
    QCOMPARE(clampedAudienceScreenIndex(7, 3), 2);
    QCOMPARE(clampedAudienceScreenIndex(-2, 3), 0);
    QCOMPARE(clampedAudienceScreenIndex(4, 0), 0);
    // Four steps over three screens pass the wrap once, which shows both the order and the return
    // to 0.
    QList<int> walk;
    int index = 0;
    for (int n = 0; n < 4; ++n) walk.append(index = nextAudienceScreenIndex(index, 3));
    QCOMPARE(walk, (QList<int>{1, 2, 0, 1}));
    // An index outside the list is clamped before the step: 9 becomes 2, then 0. Stepping first
    // would give 10 modulo 3, which is 1.
    QCOMPARE(nextAudienceScreenIndex(9, 3), 0);
    QCOMPARE(nextAudienceScreenIndex(0, 1), 0);
    QCOMPARE(nextAudienceScreenIndex(0, 0), 0);
  }

  void labelsAndCorner() {
    // With false the second screen is the primary, so the fallback rectangle is expected from the
    // flag and not from the list order.
    const QList<ScreenDescriptor> screens = twoScreens(false);
    QCOMPARE(audienceScreenLabels(screens),
             (QStringList{"1: Booth (1280 x 720)", "2: Display 2 (1920 x 1080)"}));
    QCOMPARE(audienceFallbackScreenRect(screens), QRect(1280, 0, 1920, 1080));
    QCOMPARE(audienceScreenTopLeft(screens, 1, audienceFallbackScreenRect(screens)), QPoint(1280, 0));
    // Index 5 lies past the end and still has to give a real corner, here that of the last screen,
    // which is also the primary.
    QCOMPARE(audienceScreenTopLeft(screens, 5, audienceFallbackScreenRect(screens)), QPoint(1280, 0));
    // No screen is flagged now, so the fallback has to be the first one. The y of 300 tells its
    // corner apart from a default point of 0, 0.
    QList<ScreenDescriptor> unflagged = twoScreens(true);
    unflagged[0].primary = false;
    unflagged[0].position = QPoint(0, 300);
    QCOMPARE(audienceScreenTopLeft(unflagged, -1, audienceFallbackScreenRect(unflagged)), QPoint(0, 300));
    // With no screens the fallback is a null rectangle, and the corner made from it is the origin.
    QVERIFY(audienceFallbackScreenRect({}).isNull());
    QCOMPARE(audienceScreenTopLeft({}, 0, audienceFallbackScreenRect({})), QPoint(0, 0));
  }

  // The offscreen platform has one screen.
  void invokablesOnOneScreen() {
    QVERIFY(home_.prepare());
    OperatorStateProbe state;
    // Four calls follow before the count is read: fullscreen, hide, show and toggle. Each must
    // emit changed exactly once, so a doubled or missing signal shows up as a count other than 4.
    QSignalSpy changed(&state, &OperatorStateProbe::changed);
    // The window has not been shown yet, so going fullscreen must also make it visible.
    state.toggleAudienceFullscreen();
    QVERIFY(state.audienceVisible());
    QVERIFY(state.audienceFullscreen());
    QCOMPARE(state.status(), QStringLiteral("Audience fullscreen"));
    state.hideAudience();
    QVERIFY(!state.audienceVisible());
    QCOMPARE(state.status(), QStringLiteral("Audience window hidden"));
    state.showAudience();
    QVERIFY(state.audienceVisible());
    // The window was fullscreen before the hide and comes back windowed, so hiding ends fullscreen
    // as well.
    QVERIFY(!state.audienceFullscreen());
    state.toggleAudience();
    QVERIFY(!state.audienceVisible());
    QCOMPARE(changed.count(), 4);

    // The marker text shows whether the next call touches the status. Index 7 clamps to 0, the
    // current screen, so nothing moves and the text has to stay.
    state.setStatusText(QStringLiteral("before"));
    state.setAudienceScreenIndex(7);
    QCOMPARE(state.audienceScreenIndex(), 0);
    QCOMPARE(state.status(), QStringLiteral("before"));
    // With one screen the cycle has nowhere to go and the index stays 0, but it still shows the
    // window that the last toggle hid.
    state.cycleAudienceDisplay();
    QCOMPARE(state.audienceScreenIndex(), 0);
    QVERIFY(state.audienceVisible());
    QCOMPARE(state.audienceScreenNames().size(), 1);
    QVERIFY(state.audienceScreenNames().at(0).startsWith(QStringLiteral("1: ")));
  }

  // Runs only as the child of twoScreensOnARealServer, on its X display.
  void placementChild() {
    // The parent sets this variable only for its child, so an ordinary run of the whole class
    // skips here and does not fail.
    const QString out = qEnvironmentVariable("ZARN_PLACEMENT_OUT");
    if (out.isEmpty()) QSKIP("run by twoScreensOnARealServer");
    QVERIFY(home_.prepare());
    OperatorStateProbe state;
    QFile report(out);
    QVERIFY(report.open(QIODevice::WriteOnly | QIODevice::Text));
    // The parent compares these lines as exact text, line ends included, so a change of wording
    // here needs the same change there.
    const auto line = [&report](const QString& text) { report.write((text + QLatin1Char('\n')).toUtf8()); };
    line(QStringLiteral("screens %1").arg(state.audienceScreenNames().join(QLatin1Char('|'))));
    state.showAudience();
    line(QStringLiteral("shown %1 %2 %3").arg(state.audienceScreenIndex()).arg(state.audienceScreenX()).arg(
        state.audienceScreenY()));
    state.cycleAudienceDisplay();
    line(QStringLiteral("cycled %1 %2").arg(state.audienceScreenIndex()).arg(state.status()));
    // The first cycle went from 1 to 0 and this one returns to 1, so the window below is placed on
    // the second screen, at x 1280.
    state.cycleAudienceDisplay();
    // What the audience window does with the published values: windowed at
    // the corner, then fullscreen on the chosen screen.
    QWindow window;
    window.setGeometry(state.audienceScreenX(), state.audienceScreenY(), 640, 360);
    window.show();
    // xwininfo can only report a settled position for a mapped window, so the test waits for the
    // exposure first.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A failed QVERIFY in here returns from the lambda only, yet it is recorded and makes the
    // child's exit code nonzero. The output goes through the same QFile as the other lines, which
    // keeps the report in order.
    const auto windowInfo = [&window, &report](const char* heading) {
      QProcess info;
      info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
      QVERIFY(info.waitForFinished(10000));
      report.write(QByteArray(heading) + "\n" + info.readAllStandardOutput());
    };
    // Placement by the window manager is asynchronous and may follow the exposure, so it gets time
    // to settle before the reading.
    QTest::qWait(300);
    windowInfo("windowed");
    state.toggleAudienceFullscreen();
    line(QStringLiteral("fullscreen %1 %2").arg(state.audienceFullscreen()).arg(state.status()));
    // The screen is chosen before showFullScreen, because Qt fills the screen the window belongs
    // to at that moment.
    window.setScreen(QGuiApplication::screens().at(state.audienceScreenIndex()));
    window.showFullScreen();
    // The resize arrives as an event from the server, so the width is polled and not read once.
    QTRY_COMPARE(window.width(), window.screen()->geometry().width());
    QTest::qWait(300);
    windowInfo("fullscreen");
  }

  void twoScreensOnARealServer() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xrandr = QStandardPaths::findExecutable(QStringLiteral("xrandr"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    // The tools are looked up before anything starts, so a machine without them skips with no
    // process to clean up. The child runs xwininfo, the parent the other three.
    if (xvfb.isEmpty() || xrandr.isEmpty() || openbox.isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
      QSKIP("Xvfb, xrandr, openbox and xwininfo are needed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A display number of our own: Xvfb picks a free one and writes it. The
    // monitors live as long as the server, so it must not reset between clients.
    QProcess server;
    // Only the error channel is forwarded. Standard output stays readable here, since -displayfd 1
    // writes the display number to it.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("3200x1080x24")});
    QVERIFY(server.waitForStarted(10000));
    QString display;
    // Up to 100 waits of 100 ms each give the server about ten seconds to report its number, and
    // the loop ends as soon as one arrives.
    for (int n = 0; n < 100 && display.isEmpty(); ++n) {
      server.waitForReadyRead(100);
      display = QString::fromUtf8(server.readAllStandardOutput()).trimmed();
    }
    const auto stopServer = [&server] {
      server.terminate();
      server.waitForFinished(5000);
    };
    if (display.isEmpty()) {
      stopServer();
      QFAIL("Xvfb did not start");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The change is made in a copy of the environment, so this process stays on its own platform
    // while the tools and the child reach the new server.
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + display);
    // The first monitor keeps the server's one output, so it is the primary.
    for (const QStringList& monitor : {QStringList{QStringLiteral("Booth"), QStringLiteral("1280/340x720/190+0+0"),
                                                   QStringLiteral("screen")},
                                       QStringList{QStringLiteral("Stage"), QStringLiteral("1920/510x1080/290+1280+0"),
                                                   QStringLiteral("none")}}) {
      // The geometry reads pixels over millimetres for width and height, then the offset. 1280 at
      // +0 and 1920 at +1280 fill the 3200 pixel server exactly. Each xrandr run ends before the
      // next starts, which fixes the order of the screens.
      QProcess split;
      split.setProcessEnvironment(env);
      split.start(xrandr, QStringList{QStringLiteral("--setmonitor")} + monitor);
      QVERIFY(split.waitForFinished(10000));
      QCOMPARE(split.exitCode(), 0);
    }
    QProcess manager;
    manager.setProcessEnvironment(env);
    manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Fullscreen on X is a request that a window manager carries out, so one has to run before the
    // child opens its window.
    manager.start(openbox, {QStringLiteral("--sm-disable")});
    QVERIFY(manager.waitForStarted(10000));
    QTest::qWait(500);

    const QString out = dir.filePath(QStringLiteral("placement.txt"));
    QProcess child;
    // These two variables are added after xrandr and openbox were given their copies, so only the
    // child sees them.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ZARN_PLACEMENT_OUT"), out);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The same binary runs again with one function name, so QtTest runs that slot alone, after
    // initTestCase.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("placementChild")});
    // The result is kept and checked only after openbox and the server have stopped, because a
    // failing QVERIFY returns at once and would pass over that shutdown. Clients stop before the
    // server they use.
    const bool finished = child.waitForFinished(60000);
    manager.terminate();
    manager.waitForFinished(5000);
    stopServer();
    QVERIFY(finished);
    QCOMPARE(child.exitCode(), 0);
    QFile report(out);
    QVERIFY(report.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(report.readAll());
    QVERIFY2(text.startsWith(QStringLiteral("screens 1: Booth (1280 x 720)|2: Stage (1920 x 1080)\n")), qPrintable(text));
    // The primary is the first screen, so the audience goes to the second.
    QVERIFY2(text.contains(QStringLiteral("shown 1 1280 0\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("cycled 0 Audience moved to 1: Booth (1280 x 720)\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("fullscreen 1 Audience fullscreen\n")), qPrintable(text));
    // The search starts at the section's first occurrence, so the first match of the label belongs
    // to that reading. The fullscreen status line stands after the windowed block, so starting
    // there also finds the right numbers. An absent label reads as 0.
    const auto value = [&text](const char* section, const char* label) {
      const int from = text.indexOf(QLatin1String(section));
      const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label)));
      return pattern.match(text, from).captured(1).toInt();
    };
    QCOMPARE(value("windowed", "Absolute upper-left X"), 1280);
    QCOMPARE(value("windowed", "Absolute upper-left Y"), 0);
    QCOMPARE(value("windowed", "Width"), 640);
    QCOMPARE(value("windowed", "Height"), 360);
    // Fullscreen fills the second screen exactly, not the whole desktop.
    QCOMPARE(value("fullscreen", "Absolute upper-left X"), 1280);
    QCOMPARE(value("fullscreen", "Absolute upper-left Y"), 0);
    QCOMPARE(value("fullscreen", "Width"), 1920);
    QCOMPARE(value("fullscreen", "Height"), 1080);
  }
};

// A GUI application is needed for QWindow and QScreen. This main also takes the function name that
// the parent passes to its child.
QTEST_MAIN(AudienceWindowPlacementTest)
#include "tst_audience_window_placement.moc"
