// The working argument list read into the start-up options: value forms,
// bounds, the last argument winning, and the remote transport switches
// that act on the environment in argument order.
#include <QDir>
#include <QtTest>

#include "startup/startup_options.h"
#include "startup/startup_switch.h"

using zarn::qtquick::hasStartupSwitch;
using zarn::qtquick::parseStartupOptions;
using zarn::qtquick::StartupOptions;
using zarn::qtquick::StartupSwitch;

// Feeds short argument lists to parseStartupOptions and compares the fields of the options it
// returns. Parsing is not free of side effects: the remote switches change environment variables
// of this process, and one variable changes a default. The tests therefore share the environment,
// and init puts it back before each of them. The list is read from its first element on, so some
// tests leave out the program name.
class StartupOptionsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test function and each data row, so a variable set by one case
  // cannot reach the next.
  void init() {
    for (const char* name : {"ZARN_REMOTE_LOOPBACK", "ZARN_REMOTE_LAN", "ZARN_UPDATE_TEST_READY_ONLY"}) qunsetenv(name);
  }

  // The 1200 and 10 checked here return in boundedNumbers as the values of the option a row leaves
  // alone.
  void defaultsWithoutArguments() {
    const StartupOptions options = parseStartupOptions({QStringLiteral("zarn-ruzazid")});
    QCOMPARE(options.commandLabelSmoke, QStringLiteral("text"));
    QCOMPARE(options.uiSmokeDelayMs, 1200);
    QCOMPARE(options.showSurface, QStringLiteral("main"));
    QCOMPARE(options.recordingSmokeFormat, QStringLiteral("flac"));
    QCOMPARE(options.recordingSmokeDurationSeconds, 10);
    QCOMPARE(options.presetExitCode, -1);
    QVERIFY(!options.diagnosticStream && !options.diagnosticStreamOnly);
  }

  // Text that is no number gives 250, not the default of 1200. Numbers outside the range move to
  // the nearest bound: 99999 becomes 15000, 0 becomes 1 and 7200 becomes 3600. Blanks around a
  // number are ignored.
  void boundedNumbers_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("seconds");
    QTest::addRow("delay not a number") << "--ui-smoke-delay=soon" << 250 << 10;
    QTest::addRow("delay over the bound") << "--ui-smoke-delay=99999" << 15000 << 10;
    QTest::addRow("delay inside") << "--ui-smoke-delay= 2200 " << 2200 << 10;
    QTest::addRow("duration zero") << "--recording-smoke-duration-seconds=0" << 1200 << 1;
    QTest::addRow("duration over the bound") << "--recording-smoke-duration-seconds=7200" << 1200 << 3600;
  }

  // Both numbers are checked in every row, so a switch that also touched the other option would be
  // noticed.
  void boundedNumbers() {
    QFETCH(QString, argument);
    const StartupOptions options = parseStartupOptions({QStringLiteral("zarn-ruzazid"), argument});
    QTEST(options.uiSmokeDelayMs, "delay");
    QTEST(options.recordingSmokeDurationSeconds, "seconds");
  }

  void valueForms() {
    const StartupOptions options = parseStartupOptions({
        QStringLiteral("--show-surface=  Theme-Editor "),
        QStringLiteral("--ui-smoke=shots/ui.png"),
        QStringLiteral("--command-label-smoke=  words "),
        QStringLiteral("--theme-smoke= raw "),
        QStringLiteral("--media-smoke-cdg=first.cdg"),
        QStringLiteral("--media-smoke-cdg=second.cdg"),
        QStringLiteral("--media-smoke-full-performance"),
        QStringLiteral("--media-smoke"),
    });
    // Trimmed and put in lower case, unlike the theme value below, which is kept exactly as given.
    QCOMPARE(options.showSurface, QStringLiteral("theme-editor"));
    // A relative path is resolved against the working directory at the time of parsing.
    QCOMPARE(options.uiSmoke, QDir::current().absoluteFilePath(QStringLiteral("shots/ui.png")));
    QCOMPARE(options.commandLabelSmoke, QStringLiteral("words"));
    QCOMPARE(options.themeSmoke, QStringLiteral(" raw "));
    // The switch was given twice and the later value replaces the earlier one.
    QCOMPARE(options.mediaSmokeCdg, QDir::current().absoluteFilePath(QStringLiteral("second.cdg")));
    // --media-smoke came without "=" and a value, so its option stays empty. The longer
    // --media-smoke-full-performance is a flag of its own and is not taken for it.
    QVERIFY(options.mediaSmoke.isEmpty());
    QVERIFY(options.mediaSmokeFullPerformance);
    QVERIFY(!options.mediaSmokeResumeExisting);
  }

  // The variable changes only the default surface; a switch that names one still wins.
  void surfaceDefaultsToUpdatesInAManualUpdateTest() {
    qputenv("ZARN_UPDATE_TEST_READY_ONLY", "1");
    QCOMPARE(parseStartupOptions({}).showSurface, QStringLiteral("updates"));
    QCOMPARE(parseStartupOptions({QStringLiteral("--show-theme-editor")}).showSurface, QStringLiteral("theme-editor"));
  }

  void diagnosticStream_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("only");
    QTest::addRow("stream") << "--diagnostic-stream" << false;
    QTest::addRow("stdout") << "--diagnostics-stdout" << false;
    QTest::addRow("stream only") << "--diagnostic-stream-only" << true;
    QTest::addRow("stdout only") << "--diagnostics-stdout-only" << true;
  }

  // The "only" spellings must turn the stream on as well, so diagnosticStream is checked in all
  // four rows.
  void diagnosticStream() {
    QFETCH(QString, argument);
    const StartupOptions options = parseStartupOptions({argument});
    QVERIFY(options.diagnosticStream);
    QTEST(options.diagnosticStreamOnly, "only");
  }

  // The two switches are not symmetric. Loopback followed by LAN leaves just LAN set, because the
  // LAN switch removes the loopback variable; LAN followed by loopback leaves both set.
  void remoteSwitchesInArgumentOrder() {
    parseStartupOptions({QStringLiteral("--remote-loopback"), QStringLiteral("--remote-lan")});
    QVERIFY(!qEnvironmentVariableIsSet("ZARN_REMOTE_LOOPBACK"));
    QCOMPARE(qgetenv("ZARN_REMOTE_LAN"), QByteArray("1"));
    // Called by hand because both orders are tried in one function, and the second must not see
    // the variables left by the first.
    init();
    parseStartupOptions({QStringLiteral("--remote-lan"), QStringLiteral("--remote-loopback")});
    QCOMPARE(qgetenv("ZARN_REMOTE_LOOPBACK"), QByteArray("1"));
    QCOMPARE(qgetenv("ZARN_REMOTE_LAN"), QByteArray("1"));
  }

  // Another case or an added value makes a different argument, and --no-crash-dumps does not count
  // as --crash-dumps although it contains the same words.
  void startupSwitchesAreExact() {
    const QStringList arguments{QStringLiteral("--Debugging"), QStringLiteral("--crash-dumps=1"),
                                QStringLiteral("--no-crash-dumps")};
    QVERIFY(!hasStartupSwitch(arguments, StartupSwitch::debugging));
    QVERIFY(!hasStartupSwitch(arguments, StartupSwitch::crashDumps));
    QVERIFY(hasStartupSwitch(arguments, StartupSwitch::noCrashDumps));
  }
};

QTEST_GUILESS_MAIN(StartupOptionsTest)
#include "tst_startup_options.moc"
