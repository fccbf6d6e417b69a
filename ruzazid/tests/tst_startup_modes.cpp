// The program as a process at start-up: crash records left by a fatal
// signal, the quit signals that end the run through the quit path, and
// the capability and diagnostics reports the switches and settings ask for
// (read back with jq).
#include <QCameraDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>
#include <csignal>

#include "platform/video_capture_devices.h"
#include "ruzazid_process.h"

namespace {

// Starts the program as a child process in a PrivateHome and judges it from outside: by its exit
// status, its standard error, its windows and the files it leaves in the logs folder. Tests that
// need the main window go through startToReady, look at the running process and then end it with a
// signal; switches that end the run by themselves go through home.run. A test that starts the
// program makes its own home, so a check for exactly one file is not disturbed by an earlier run.
// The small readers at the top turn the files left behind into values to compare.
QStringList filesIn(const QString& folder, const QString& pattern) {
  QStringList paths;
  // The pattern must match the whole file name, so "session-*.jsonl" does not pick up
  // "session-….jsonl.crash.bin". Sorting by name makes first() repeatable, and a folder that does
  // not exist gives an empty list.
  for (const QFileInfo& info : QDir(folder).entryInfoList({pattern}, QDir::Files, QDir::Name)) {
    paths << info.absoluteFilePath();
  }
  return paths;
}

// kind and reason of every report in the folder, as jq reads them, sorted.
QStringList reportsIn(const QString& folder) {
  QStringList reports;
  for (const QString& path : filesIn(folder, QStringLiteral("zarn-*.json"))) {
    // A separate process parses the report, so the JSON is checked by a parser other than the one
    // Qt provides.
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral(R"(.kind + "/" + .reason)"), path});
    jq.waitForFinished();
    // The result of the wait is not looked at: if jq fails or cannot start, an empty string goes
    // into the list, and the comparison with the expected reports fails on it.
    reports << QString::fromUtf8(jq.readAllStandardOutput()).trimmed();
  }
  // Sorted by kind and reason, so the expected lists do not depend on how the report files are
  // named.
  reports.sort();
  return reports;
}

// Takes the first report by file name. With no report, or one that cannot be opened, the result is
// an empty object, so later lookups give default values instead of failing here.
QJsonObject firstReport(const QString& folder) {
  const QStringList paths = filesIn(folder, QStringLiteral("zarn-*.json"));
  if (paths.isEmpty()) return {};
  QFile file(paths.first());
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// Builds the value from the highest byte down: bytes 0b 00 00 00 give 0x0000000b, which is 11. The
// cast to quint8 matters where char is signed, since a byte such as 0x90 would otherwise spread
// its sign over the upper bits. The caller must make sure that offset + 3 lies inside the array.
quint32 littleEndianWord(const QByteArray& bytes, int offset) {
  quint32 value = 0;
  for (int index = 3; index >= 0; --index) value = (value << 8) | static_cast<quint8>(bytes[offset + index]);
  return value;
}

// Starts the program and waits until its main window has loaded.
std::unique_ptr<QProcess> startToReady(PrivateHome& home, const QStringList& arguments, QByteArray& seen) {
  auto process = home.start(arguments);
  // What was read from standard error stays in seen, so the caller can show it when the start
  // fails. Returning nullptr destroys the process object, which kills a program that is still
  // running.
  if (!waitForStandardError(*process, "zarn.startup: Ready", seen)) return nullptr;
  return process;
}

}  // namespace

class StartupModesTest : public QObject {
  Q_OBJECT

 private slots:
  // Sends SIGSEGV from outside and reads the record byte by byte: four leading bytes, then four
  // little-endian words holding 1, the process id, the thread id and the signal number.
  void fatalSignalLeavesOneRecord() {
    PrivateHome home;
    QByteArray seen;
    auto process = startToReady(home, {}, seen);
    QVERIFY2(process, seen.constData());
    // Taken while the program runs, because processId() gives 0 once it has ended and the record
    // is compared with this value later.
    const qint64 pid = process->processId();
    ::kill(static_cast<pid_t>(pid), SIGSEGV);
    QVERIFY(process->waitForFinished(30000));
    // The signal must still kill the process after the record is written. A handler that ended
    // with a plain exit would show up here as NormalExit.
    QCOMPARE(process->exitStatus(), QProcess::CrashExit);

    const QStringList records = filesIn(home.logsFolder(), QStringLiteral("session-*.jsonl.crash.bin"));
    QCOMPARE(records.size(), 1);
    // The record carries the full name of its session trace plus ".crash.bin", which ties the two
    // files together.
    QCOMPARE(filesIn(home.logsFolder(), QStringLiteral("session-*.jsonl")).first() + ".crash.bin", records.first());
    QProcess od;
    // The options ask od for the first four bytes as single hex bytes without the address column.
    // simplified() then removes the leading blanks od prints.
    od.start(QStringLiteral("od"), {QStringLiteral("-A"), QStringLiteral("n"), QStringLiteral("-t"),
                                    QStringLiteral("x1"), QStringLiteral("-N"), QStringLiteral("4"), records.first()});
    QVERIFY(od.waitForFinished());
    QCOMPARE(od.readAllStandardOutput().simplified(), QByteArray("4e 52 41 5a"));
    QFile file(records.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray record = file.readAll();
    // Four leading bytes and four words of four make 20. The check comes before the words are
    // read, so the offsets up to 16 + 3 stay inside the array.
    QCOMPARE(record.size(), 20);
    QCOMPARE(littleEndianWord(record, 4), 1u);
    QCOMPARE(littleEndianWord(record, 8), static_cast<quint32>(pid));
    // The signal was delivered to the main thread, whose id is the process id.
    QCOMPARE(littleEndianWord(record, 12), static_cast<quint32>(pid));
    // SIGSEGV is 11 on Linux.
    QCOMPARE(littleEndianWord(record, 16), 11u);
  }

  // Nothing before "Ready" loads the media backend or FFmpeg (tens of
  // milliseconds and ~100 libraries), and the start record still counts
  // the devices.
  void mediaBackendWaitsUntilAfterReady() {
    PrivateHome home;
    QByteArray seen;
    auto process = startToReady(home, {}, seen);
    QVERIFY2(process, seen.constData());
    // The kernel lists here each file mapped into the process, shared libraries included. It must
    // be read while the process is alive, and before anything makes it load more.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(process->processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    // Shows that the map was readable and that library names can be found in it; without this the
    // negative checks below would pass on empty text.
    QVERIFY(mapped.contains("libQt6Multimedia"));
    QVERIFY2(!mapped.contains("mediaplugin"), "a media backend plugin was loaded before Ready");
    // FFmpeg comes with the first decode, not with the program.
    QVERIFY2(!mapped.contains("libavcodec"), "FFmpeg was loaded before Ready");
    // Nor do the controls, which the start-up windows do not use.
    QVERIFY2(!mapped.contains("libQt6QuickTemplates2"), "Qt Quick Controls were loaded before Ready");
    // The documents come compiled: none is compiled, or written to the disk cache, at run time.
    QVERIFY2(!QFileInfo::exists(home.file(".cache/Tessaly Works/Zarn Ruzazid/qmlcache")),
             "a document was compiled at run time");

    const QStringList traces = filesIn(home.logsFolder(), QStringLiteral("session-*.jsonl"));
    QCOMPARE(traces.size(), 1);
    QFile trace(traces.first());
    QVERIFY(trace.open(QIODevice::ReadOnly));
    QJsonObject start;
    // The trace holds one JSON object per line. The empty piece after the last line break parses
    // to an empty object, has no event name and is passed over.
    for (const QByteArray& line : trace.readAll().split('\n')) {
      const QJsonObject event = QJsonDocument::fromJson(line).object();
      if (event.value("event").toString() == QLatin1String("session.start")) start = event;
    }
    QVERIFY(!start.isEmpty());
    const QJsonObject details = start.value("details").toObject();
    QCOMPARE(details.value("backend").toString(), QStringLiteral("ffmpeg"));
    // The default of -1 keeps a missing key from passing as zero on a machine without a camera.
    QCOMPARE(details.value("videoInputs").toInt(-1), zarn::qtquick::videoCaptureDeviceNames().size());
    // The counts depend on the machine, so only their presence as numbers is checked.
    for (const char* key : {"audioOutputs", "audioInputs", "videoDisplays"}) QVERIFY2(details.value(key).isDouble(), key);
    process->terminate();
    QVERIFY(process->waitForFinished(30000));
  }

  // The kernel's capture nodes as the media backend lists them; nodes that
  // are no capture devices (a plain file, a character device that is none)
  // are left out.
  void captureDevicesWithoutTheBackend() {
    // Compares the two ways of counting on the machine at hand; both may well give zero.
    QCOMPARE(zarn::qtquick::videoCaptureDeviceNames().size(), QMediaDevices::videoInputs().size());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Both entries bear names like those of capture nodes, so the name alone cannot decide: video0
    // is a plain file, video1 leads to the character device /dev/null.
    QFile plain(folder.filePath(QStringLiteral("video0")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), folder.filePath(QStringLiteral("video1"))));
    QVERIFY(zarn::qtquick::videoCaptureDeviceNames(folder.path()).isEmpty());
    // A folder that does not exist gives an empty list, just like one without devices.
    QVERIFY(zarn::qtquick::videoCaptureDeviceNames(folder.filePath(QStringLiteral("missing"))).isEmpty());
  }

  // One row per signal, stored as int to match the column type the test fetches.
  void quitSignalsEndThroughTheQuitPath_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addRow("TERM") << int(SIGTERM);
    QTest::addRow("INT") << int(SIGINT);
    QTest::addRow("HUP") << int(SIGHUP);
  }

  // The default action of all three signals is to kill the process, which would be reported as
  // CrashExit. A normal exit with code 0 and a session.quit event in the trace show that the
  // program caught the signal and shut itself down.
  void quitSignalsEndThroughTheQuitPath() {
    QFETCH(int, signalNumber);
    PrivateHome home;
    QByteArray seen;
    auto process = startToReady(home, {}, seen);
    QVERIFY2(process, seen.constData());
    ::kill(static_cast<pid_t>(process->processId()), signalNumber);
    QVERIFY(process->waitForFinished(30000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
    const QStringList traces = filesIn(home.logsFolder(), QStringLiteral("session-*.jsonl"));
    QCOMPARE(traces.size(), 1);
    QFile trace(traces.first());
    QVERIFY(trace.open(QIODevice::ReadOnly));
    QVERIFY(trace.readAll().contains(R"("event":"session.quit")"));
    // size() is 0 for a missing file as well, so the next check is needed to show that the crash
    // file is there and empty. It exists in a run without any crash, which the crashRecord column
    // of reportsAndCrashRecords relies on.
    QCOMPARE(QFileInfo(traces.first() + ".crash.bin").size(), 0);
    QVERIFY(QFileInfo::exists(traces.first() + ".crash.bin"));
  }

  // Each row names the switches and settings of one start, and what must be found afterwards.
  // crashRecord says whether a crash file exists at all, not whether the program crashed.
  void reportsAndCrashRecords_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("exitCode");  // -1: the start goes on to the main window
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<bool>("crashRecord");
    const QStringList none;
    // Both switches are given, yet a single report is written, and the order of the arguments does
    // not decide which: the dump comes first here and still loses.
    QTest::addRow("capabilities wins over the dump")
        << QStringList{"--diagnostic-dump", "--capabilities"} << QByteArray() << 0
        << QStringList{"capabilities/command-line"} << true;
    QTest::addRow("dump") << QStringList{"--diagnostic-dump"} << QByteArray() << 0
                          << QStringList{"diagnostics/command-line"} << true;
    QTest::addRow("debugging") << QStringList{"--debugging"} << QByteArray() << -1
                               << QStringList{"capabilities/debugging-startup", "diagnostics/debugging-startup"}
                               << true;
    // --no-crash-dumps holds even though --crash-dumps follows it, so the last argument does not
    // win for this pair.
    QTest::addRow("debugging without crash records")
        << QStringList{"--debugging", "--no-crash-dumps", "--crash-dumps"} << QByteArray() << -1
        << QStringList{"capabilities/debugging-startup", "diagnostics/debugging-startup"} << false;
    QTest::addRow("configured capabilities") << none << QByteArray("[diagnostics]\ncapabilitiesAtStartup=true\n") << -1
                                             << QStringList{"capabilities/configured-startup"} << true;
    QTest::addRow("crash records off in the settings")
        << none << QByteArray("[diagnostics]\ncrashDumpsEnabled=false\n") << -1 << none << false;
    // The switch overrides the setting that turns the records off.
    QTest::addRow("crash records switched back on")
        << QStringList{"--crash-dumps"} << QByteArray("[diagnostics]\ncrashDumpsEnabled=false\n") << -1 << none << true;
  }

  // Runs each row along one of two ways: wait for a run that ends by itself, or start up to the
  // main window and quit it. Both ways then share the checks on the files.
  void reportsAndCrashRecords() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, settings);
    QFETCH(int, exitCode);
    PrivateHome home;
    // Written before the start, since the settings have to be in place when the program comes up.
    if (!settings.isEmpty()) home.writeSettings(".config/Tessaly Works/Zarn Ruzazid.conf", settings);
    if (exitCode >= 0) {
      const RuzazidRun run = home.run(arguments);
      QCOMPARE(run.exitCode, exitCode);
      // A run that only writes a report tells the caller on standard error where the file went.
      QVERIFY(run.err.contains(filesIn(home.logsFolder(), "zarn-*.json").value(0).toUtf8()));
    } else {
      QByteArray seen;
      auto process = startToReady(home, arguments, seen);
      QVERIFY2(process, seen.constData());
      process->terminate();
      QVERIFY(process->waitForFinished(30000));
      QCOMPARE(process->exitCode(), 0);
    }
    QTEST(reportsIn(home.logsFolder()), "reports");
    // An empty crash file counts too: the question is whether recording was switched on.
    QTEST(!filesIn(home.logsFolder(), "*.crash.bin").isEmpty(), "crashRecord");
    const QStringList reports = filesIn(home.logsFolder(), "zarn-*.json");
    // The rows that only switch crash records off or on expect no report, and the checks below
    // would have nothing to read.
    if (reports.isEmpty()) return;
    const QJsonObject report = firstReport(home.logsFolder());
    const QJsonObject capabilities = report.value("capabilities").toObject();
    QFETCH(bool, crashRecord);
    QCOMPARE(capabilities.value("crashDumps").toBool(), crashRecord);
    QCOMPARE(capabilities.value("logsDirectory").toString(), home.logsFolder());
    // This is the fixed list of switches the program knows, the same in every row that writes a
    // report; the arguments actually given are counted separately below.
    QCOMPARE(capabilities.value("commandLine").toArray(),
             QJsonArray({"--capabilities", "--debugging", "--diagnostic-dump", "--crash-dumps", "--no-crash-dumps"}));
    QVERIFY(capabilities.value("hardware").toObject().value("audio").toObject().contains("outputCount"));
    // One more than the switches passed, for the program name: three switches give four entries.
    QCOMPARE(report.value("arguments").toArray().size(), arguments.size() + 1);
    QCOMPARE(report.value("processId").toInteger() > 0, true);
    QCOMPARE(report.value("shell").toString(), QStringLiteral("Qt Quick"));
    QCOMPARE(report.value("exceptionCode").toInt(), 0);
    // The name must be "zarn-", a lower-case word and groups of 8, 6 and 3 digits. The anchors
    // rule out anything before or after.
    QVERIFY(QFileInfo(reports.first())
                .fileName()
                .contains(QRegularExpression("^zarn-[a-z]+-\\d{8}-\\d{6}-\\d{3}\\.json$")));
  }

  // Blocks the usual folder, then the fallback as well, and follows where the report goes. The
  // blocks are plain files standing where a folder is needed, which stops even a user whom folder
  // permissions would not.
  void reportFallsBackToThePrivateFolder() {
    PrivateHome home;
    const QString dataRoot = home.file("isolated");
    // The parent folder must exist, or the blocking file could not be created in it.
    QVERIFY(QDir().mkpath(dataRoot));
    QFile blocker(QDir(dataRoot).filePath("logs"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    home.environment().insert("ZARN_UI_SMOKE_DATA_ROOT", dataRoot);
    const RuzazidRun written = home.run({"--capabilities"});
    QCOMPARE(written.exitCode, 0);
    const QString fallback = home.file("runtime/Zarn/logs");
    QCOMPARE(reportsIn(fallback), QStringList{"capabilities/command-line"});
    // The report names the folder it was really written to, not the one that was tried first.
    QCOMPARE(firstReport(fallback).value("capabilities").toObject().value("logsDirectory").toString(), fallback);

    // Nowhere to write: the switch fails with 1.
    QVERIFY(QDir(home.file("runtime/Zarn")).removeRecursively());
    // The folder was removed just before so that a file can take its name. The first blocker is
    // still in place, which leaves neither location usable.
    QFile secondBlocker(home.file("runtime/Zarn"));
    QVERIFY(secondBlocker.open(QIODevice::WriteOnly));
    secondBlocker.close();
    QCOMPARE(home.run({"--diagnostic-dump"}).exitCode, 1);
  }

  // On a real X display: the operator window opens covering the work area
  // the desktop announces, as an outside tool (xwininfo) sees it.
  void startupWindowCoversTheWorkArea() {
    if (qEnvironmentVariable("ZARN_TEST_QPA_PLATFORM") != QLatin1String("xcb")) QSKIP("needs an X display (xvfb-run)");
    // A desktop panel at the top and one at the left, as a window manager would announce them.
    QCOMPARE(runTool("xprop", {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "48, 30, 900, 640"}),
             QByteArray());
    // Read back first, so that a property that was never set is not mistaken for a window of the
    // wrong size.
    const QByteArray announced = runTool("xprop", {"-root", "_NET_WORKAREA"});
    QVERIFY2(announced.contains("48, 30, 900, 640"), announced.constData());
    PrivateHome home;
    QByteArray seen;
    auto process = startToReady(home, {}, seen);
    QVERIFY2(process, seen.constData());
    // Every window titled "Zarn Ruzazid" (the splash too) as "WxH+X+Y" in root coordinates.
    const auto namedWindows = [] {
      const QString tree = QString::fromUtf8(runTool("xwininfo", {"-root", "-tree"}));
      // In the tree listing a window has its size with an offset relative to its parent, then its
      // offset from the root. The first offset is matched but not captured: "900x640+0+0  +48+30"
      // becomes "900x640+48+30". The pattern is static because the polling below runs this again
      // and again.
      static const QRegularExpression line(QStringLiteral(R"re("Zarn Ruzazid":.*\s(\d+x\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re"));
      QStringList windows;
      for (auto match = line.globalMatch(tree); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        windows << found.captured(1) + "+" + found.captured(2) + "+" + found.captured(3);
      }
      return windows;
    };
    // Polled, since the window may reach its final place only after Ready. contains() is used
    // because the splash shares the title and can be in the list as well.
    QTRY_VERIFY2_WITH_TIMEOUT(namedWindows().contains(QStringLiteral("900x640+48+30")),
                              qPrintable(namedWindows().join(QLatin1Char(' '))), 20000);
    ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
    QVERIFY(process->waitForFinished(30000));
    QCOMPARE(process->exitCode(), 0);
  }

 private:
  // Standard error is merged in, so a complaint from the tool lands in the returned text; that is
  // why empty output from xprop -set means success. A tool that cannot start or hangs gives
  // "<timed out>", which matches none of the expected texts.
  static QByteArray runTool(const char* program, const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QLatin1String(program), arguments);
    if (!tool.waitForFinished(30000)) return "<timed out>";
    return tool.readAll();
  }
};

// No GUI application is needed here, as the windows belong to the child process.
QTEST_GUILESS_MAIN(StartupModesTest)
#include "tst_startup_modes.moc"
