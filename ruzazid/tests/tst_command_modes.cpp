// The command modes that end without a window, run as processes: the
// structured data and capabilities commands (beside zarn-tagsmith, which
// shares their conversion), their errors and exit codes, and the limit;
// the update repair inspection, the update download and manual update
// tests, the installation check and the pending repair notice.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "ruzazid_process.h"

namespace {

// 64 MiB, that is 64 x 1024 x 1024. It must equal the limit the program reports in its
// capabilities document.
constexpr qint64 kLimit = 67108864;
// Holds text, a list, a negative number, a fraction and a boolean. The keys are not in
// alphabetical order, so comparisons with converted output go through jqSorted.
const QByteArray kSample = R"({"title":"Bohemian Rhapsody","singers":["Ana","Bo"],"key":-2,"tempo":1.25,"done":false})";

// Runs a program to its end with the given input. If it does not start or takes over two minutes,
// the result is returned as constructed, without output.
RuzazidRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                   const QString& outputFile = {}) {
  QProcess process;
  // Has to be set before the start. Standard output then goes to the file, and `out` stays empty.
  if (!outputFile.isEmpty()) process.setStandardOutputFile(outputFile);
  process.start(program, arguments);
  RuzazidRun result;
  if (!process.waitForStarted()) return result;
  process.write(input);
  // Without this a command reading "-" would wait for more input and never finish.
  process.closeWriteChannel();
  if (!process.waitForFinished(120000)) return result;
  result.exitCode = process.exitCode();
  result.out = process.readAllStandardOutput();
  result.err = process.readAllStandardError();
  return result;
}

RuzazidRun ruzazid(const QStringList& arguments, const QByteArray& input = {}, const QString& outputFile = {}) {
  return runTool(QStringLiteral(ZARN_RUZAZID_BIN), arguments, input, outputFile);
}

// Sorts the keys, drops the spacing and ends with a newline. Two documents can so be compared
// whatever their key order, and output that equals its own sorted form is already compact, sorted
// and closed by a newline.
QByteArray jqSorted(const QByteArray& json) {
  QProcess jq;
  jq.start(QStringLiteral("jq"), {QStringLiteral("-S"), QStringLiteral("-c"), QStringLiteral(".")});
  jq.write(json);
  jq.closeWriteChannel();
  jq.waitForFinished();
  return jq.readAllStandardOutput();
}

// Returns an empty path when the file cannot be written in full. The file is closed on return, so
// a process started afterwards sees all of it.
QString writeTemporary(QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
  const QString path = folder.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return path;
}

// A JSON text of exactly `size` bytes: one long string.
QByteArray jsonOfSize(qint64 size) { return '"' + QByteArray(size - 2, 'a') + '"'; }

}  // namespace

// Each test starts the real program and judges it by exit code, standard output, standard error
// and the files it leaves. The plain data commands go through ruzazid(). Tests that look at
// settings, data or logs create a PrivateHome of their own, so no row sees what another left
// behind.
class CommandModesTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;

 private slots:
  void conversionsMatchTheTagTool_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("startsWith");
    QTest::addRow("encode writes GCF") << QStringList{"data", "encode", "-"} << QByteArray("GCF");
    QTest::addRow("decode writes JSON") << QStringList{"data", "decode", "-"} << QByteArray("{");
    // For this sample JSON is the shorter form, so even encode writes JSON when the choice is
    // automatic. The statistics test expects the same selection.
    QTest::addRow("auto writes the shorter")
        << QStringList{"data", "encode", "-", "--format", "auto"} << QByteArray("{");
    // An explicit format overrides the usual output of the sub-command, so decode writes GCF here.
    // The option may also stand before the file.
    QTest::addRow("format before the file")
        << QStringList{"data", "decode", "--format", "gcf", "-"} << QByteArray("GCF");
  }

  void conversionsMatchTheTagTool() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, startsWith);
    const RuzazidRun ours = ruzazid(arguments, kSample);
    QCOMPARE(ours.exitCode, 0);
    QVERIFY(ours.err.isEmpty());
    QVERIFY(ours.out.startsWith(startsWith));
    QVERIFY(ours.out.endsWith('\n'));
    // The other tool gets the same arguments and input, and its output must match byte for byte,
    // not only in meaning.
    const RuzazidRun tool = runTool(QStringLiteral(ZARN_TAGSMITH_BIN), arguments, kSample);
    QCOMPARE(ours.out, tool.out);
  }

  void roundTripThroughGcf() {
    const RuzazidRun encoded = ruzazid({"data", "encode", "-"}, kSample);
    QCOMPARE(encoded.exitCode, 0);
    // The encoded text is read back from a file, so this covers the file path as well as standard
    // input.
    const RuzazidRun decoded = ruzazid({"data", "decode", writeTemporary(folder_, "sample.gcf", encoded.out)});
    QCOMPARE(decoded.exitCode, 0);
    // Only the content has to survive the trip; the order of the keys may change.
    QCOMPARE(jqSorted(decoded.out), jqSorted(kSample));
  }

  void statisticsDocument() {
    const RuzazidRun stats = ruzazid({"data", "stats", writeTemporary(folder_, "sample.json", kSample)});
    QCOMPARE(stats.exitCode, 0);
    // The program's own output must already be sorted and compact, since jq changes nothing in it.
    QCOMPARE(jqSorted(stats.out), stats.out);
    const QJsonObject document = QJsonDocument::fromJson(stats.out).object();
    const RuzazidRun json = ruzazid({"data", "decode", "-"}, kSample);
    const RuzazidRun gcf = ruzazid({"data", "encode", "-"}, kSample);
    QCOMPARE(document.value("schemaVersion").toInt(), 1);
    // The JSON size leaves out the newline that decode adds at the end, hence the minus one. The
    // GCF size below counts the whole output.
    QCOMPARE(document.value("jsonBytes").toInteger(), json.out.size() - 1);
    QCOMPARE(document.value("gcfBytes").toInteger(), gcf.out.size());
    QCOMPARE(document.value("selected").toString(), QStringLiteral("json"));
    const RuzazidRun tool = runTool(QStringLiteral(ZARN_TAGSMITH_BIN), {"data", "stats", "-"}, kSample);
    // Both sides are sorted here, so the two tools need to agree on the values but not on the
    // layout.
    QCOMPARE(jqSorted(stats.out), jqSorted(tool.out));
  }

  void capabilitiesDocument() {
    const RuzazidRun run = ruzazid({"capabilities"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(jqSorted(run.out), run.out);
    const QJsonObject document = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(document.value("tool").toString(), QStringLiteral("Zarn"));
    // Written out in full, so it has to be changed together with the application's version.
    QCOMPARE(document.value("version").toString(), QStringLiteral("2026.1.012.001"));
    QCOMPARE(document.value("maximumBytes").toInteger(), kLimit);
    QCOMPARE(document.value("commands").toArray(),
             QJsonArray({"capabilities", "data encode", "data decode", "data stats"}));
    const QJsonArray control = document.value("runtimeControlCommands").toArray();
    // Only the number of control commands and the two ends of the list are checked. Adding,
    // removing or moving a command at either end means updating these lines.
    QCOMPARE(control.size(), 28);
    QCOMPARE(control.first().toString(), QStringLiteral("state"));
    QCOMPARE(control.last().toString(), QStringLiteral("queue_to_singer"));
    QCOMPARE(document.value("dataCommandsReadOnly").toBool(), true);
    QVERIFY(document.value("fileMutationPolicy").toString().startsWith("Media changes require"));

    const RuzazidRun gcf = ruzazid({"capabilities", "--format", "gcf"});
    QCOMPARE(gcf.exitCode, 0);
    QVERIFY(gcf.out.startsWith("GCF"));
    // The GCF form must carry the same document: decoded and sorted, it equals the JSON output
    // byte for byte.
    const RuzazidRun back = ruzazid({"data", "decode", "-"}, gcf.out);
    QCOMPARE(jqSorted(back.out), run.out);
  }

  // The limit itself is still accepted and one byte more is not, for a file and for standard input
  // alike.
  void inputLimit_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("fromStandardInput");
    QTest::addColumn<int>("exitCode");
    QTest::addRow("limit, file") << kLimit << false << 0;
    QTest::addRow("limit, standard input") << kLimit << true << 0;
    QTest::addRow("one byte more, file") << kLimit + 1 << false << 1;
    QTest::addRow("one byte more, standard input") << kLimit + 1 << true << 1;
  }

  void inputLimit() {
    QFETCH(qint64, size);
    QFETCH(bool, fromStandardInput);
    QFETCH(int, exitCode);
    const QByteArray input = jsonOfSize(size);
    // The output goes to a file, so up to 64 MiB of it need not pass through the pipe into this
    // process. The file is emptied at each start, so a refused row does not see the output of an
    // earlier one.
    const QString output = folder_.filePath("limit.out");
    const RuzazidRun run = fromStandardInput
                               ? ruzazid({"data", "decode", "-"}, input, output)
                               : ruzazid({"data", "decode", writeTemporary(folder_, "limit.json", input)}, {}, output);
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode == 0) {
      // The text comes back unchanged with one newline added.
      QCOMPARE(QFileInfo(output).size(), size + 1);
    } else {
      QCOMPARE(run.err, QByteArray(R"({"message":"Invalid or oversized JSON/generic GCF input","schemaVersion":1,)"
                                   R"("status":"error"})"
                                   "\n"));
      // Refused input leaves standard output empty, with no partial document.
      QCOMPARE(QFileInfo(output).size(), 0);
    }
  }

  // Exit code 2 stands for a wrong command line, 1 for input that cannot be read or converted.
  void errors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString usage = "Usage: data encode|decode|stats FILE|- [--format json|gcf|auto]";
    const QString format = "--format requires json, gcf or auto";
    QTest::addRow("data alone") << QStringList{"data"} << QByteArray() << 2 << usage;
    QTest::addRow("unknown sub-command") << QStringList{"data", "convert", "-"} << QByteArray() << 2 << usage;
    QTest::addRow("no file") << QStringList{"data", "encode"} << QByteArray() << 2 << usage;
    QTest::addRow("two files") << QStringList{"data", "stats", "a", "b"} << QByteArray() << 2 << usage;
    QTest::addRow("capabilities with an argument")
        << QStringList{"capabilities", "all"} << QByteArray() << 2 << "capabilities accepts only --format";
    QTest::addRow("final --format") << QStringList{"capabilities", "--format"} << QByteArray() << 2 << format;
    QTest::addRow("unknown format") << QStringList{"data", "decode", "-", "--format", "yaml"} << QByteArray() << 2
                                    << format;
    // Format names are matched with their case.
    QTest::addRow("format in capitals") << QStringList{"data", "decode", "-", "--format", "JSON"} << QByteArray() << 2
                                        << format;
    QTest::addRow("missing file") << QStringList{"data", "decode", "/nonexistent/zarn.json"} << QByteArray() << 1
                                  << "Cannot read structured input";
    QTest::addRow("folder as file") << QStringList{"data", "decode", "/"} << QByteArray() << 1
                                    << "Cannot read structured input";
    // Reading nothing from standard input is no read error; the empty text fails as a document
    // instead.
    QTest::addRow("empty input") << QStringList{"data", "decode", "-"} << QByteArray() << 1
                                 << "Invalid or oversized JSON/generic GCF input";
    QTest::addRow("not a document") << QStringList{"data", "encode", "-"} << QByteArray("{\"a\":") << 1
                                    << "Invalid or oversized JSON/generic GCF input";
    // Negative zero is valid JSON, yet it is refused here because it would not come back the same
    // from GCF.
    QTest::addRow("stats without a GCF form")
        << QStringList{"data", "stats", "-"} << QByteArray("{\"a\":-0.0}") << 1 << "Input cannot round-trip as GCF";
  }

  void errors() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    const RuzazidRun run = ruzazid(arguments, input);
    // QTEST fetches the expected value from the column itself, which is why exitCode has no QFETCH
    // above.
    QTEST(run.exitCode, "exitCode");
    QVERIFY(run.out.isEmpty());
    // QJsonObject keeps its keys sorted, so the compact text has the order message, schemaVersion,
    // status, and the bytes can be compared directly.
    const QJsonObject expected{{"message", message}, {"schemaVersion", 1}, {"status", "error"}};
    QCOMPARE(run.err, QJsonDocument(expected).toJson(QJsonDocument::Compact) + '\n');
  }

  // On Linux each write to /dev/full fails as if the disk were full. The command has to notice
  // this and report it on standard error instead of ending with 0.
  void fullStandardOutput() {
    const RuzazidRun run = ruzazid({"capabilities"}, {}, QStringLiteral("/dev/full"));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains(R"("message":"Cannot write stdout")"));
  }

  // An empty error means the root itself was accepted. A link to the event folder is accepted
  // here, unlike in the manual update test further down.
  void repairInspection_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("lockedElsewhere");
    QTest::addColumn<QString>("error");
    QTest::addRow("relative") << "events/tonight" << false << "Update repair root is invalid";
    QTest::addRow("missing") << "/nonexistent/zarn-event" << false << "Update repair root is invalid";
    QTest::addRow("link to the folder") << "link" << false << "";
    QTest::addRow("nothing pending") << "event" << false << "";
    QTest::addRow("event open elsewhere")
        << "event" << true << "Close the Zarn process that owns this event before repair";
  }

  void repairInspection() {
    QFETCH(QString, root);
    QFETCH(bool, lockedElsewhere);
    PrivateHome home;
    QVERIFY(QDir().mkpath(home.file("event")));
    QVERIFY(QFile::link(home.file("event"), home.file("link")));
    // These two names become absolute paths in the private home of the row. The others are passed
    // as they stand, so the relative one stays relative.
    if (root == "event" || root == "link") root = home.file(root);
    // The optional lets only one row take the lock, and keeps it held for the whole run of the
    // program.
    std::optional<ForeignLock> holder;
    if (lockedElsewhere) {
      holder.emplace(home.file("event/event-recovery.json.lock"));
      QVERIFY(holder->held());
    }
    // The option is given twice and the first one counts: the errors expected belong to the first
    // root, not to /tmp.
    const RuzazidRun run = home.run({"--inspect-update-repair=" + root, "--inspect-update-repair=/tmp"});
    holder.reset();
    // The code is 2 in every row, also where the root is accepted, since the application error
    // below is expected each time.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out.count('\n'), 1);
    QCOMPARE(jqSorted(run.out), run.out);
    const QJsonObject line = QJsonDocument::fromJson(run.out).object();
    QTEST(line.value("error").toString(), "error");
    QCOMPARE(line.value("dataVerified").toBool(), false);
    QCOMPARE(line.value("applicationVerified").toBool(), false);
    QCOMPARE(line.value("restored").toBool(), false);
    QCOMPARE(line.value("applicationError").toString(),
             QStringLiteral("Native application repair verification is not available on this platform"));
    // Inspecting must not create the data folder as a side effect.
    QVERIFY(!QFileInfo::exists(home.dataRoot()));
  }

  // The test mode ends with 2, but it must still write its report, with the result on the first
  // line and the channel on the second.
  void updateDownloadTestReports() {
    PrivateHome home;
    const QString report = home.file("download-test.txt");
    const RuzazidRun run = home.run({"--debugging", "--update-download-test=" + report});
    QCOMPARE(run.exitCode, 2);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // value() gives empty bytes for a line that is not there, so a short report fails the
    // comparison instead of crashing the test.
    QCOMPARE(lines.value(0), QByteArray("Passed=0"));
    QVERIFY(lines.value(1).contains("channel="));
    // Isolated in its own temporary folder: no settings, data or reports of the user's.
    QVERIFY(!QFileInfo::exists(home.settingsFile()));
    QVERIFY(!QFileInfo::exists(home.dataRoot()));
    // An option without a path is refused with the same code.
    QCOMPARE(home.run({"--update-download-test="}).exitCode, 2);
  }

  // The folder must be absolute and not a link. One that does not exist yet is created, along with
  // its parent.
  void manualUpdateTestFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("exitCode");
    QTest::addRow("relative") << "manual" << 2;
    QTest::addRow("link") << "link" << 2;
    QTest::addRow("new folder") << "new/manual" << 0;
  }

  void manualUpdateTestFolder() {
    QFETCH(QString, folder);
    PrivateHome home;
    QVERIFY(QDir().mkpath(home.file("elsewhere")));
    QVERIFY(QFile::link(home.file("elsewhere"), home.file("link")));
    if (folder != "manual") folder = home.file(folder);
    const RuzazidRun run = home.run({"--manual-update-test=" + folder, "--capabilities"});
    QTEST(run.exitCode, "exitCode");
    QVERIFY(!QFileInfo::exists(home.dataRoot()));
    // For the row with the link this shows that nothing was written through it into the folder it
    // points to.
    QVERIFY(QDir(home.file("elsewhere")).isEmpty());
    if (run.exitCode != 0) {
      // A refused folder stops the run before a capabilities report is announced.
      QVERIFY(!run.err.contains("zarn-capabilities-"));
      return;
    }
    // In Qt's permission flags the last two hex digits are group and others, so 0x0077 covers
    // their read, write and execute bits. The new folder must be open to its owner alone.
    QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
    // When there is no report the list gives an empty entry, the file does not open and the object
    // stays empty, so the check of the kind fails cleanly.
    const QJsonObject report = [&] {
      const QFileInfoList reports = QDir(folder + "/data/logs").entryInfoList({"zarn-*.json"});
      QFile file(reports.value(0).absoluteFilePath());
      return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }();
    QCOMPARE(report.value("kind").toString(), QStringLiteral("capabilities"));
  }

  void installationCheckReportsOnlyGivenArguments() {
    PrivateHome home;
    const RuzazidRun run = home.run({"--installation-check", "--capabilities"});
    QCOMPARE(run.exitCode, 0);
    const QFileInfoList reports = QDir(home.logsFolder()).entryInfoList({"zarn-*.json"});
    QFile file(reports.value(0).absoluteFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray arguments = QJsonDocument::fromJson(file.readAll()).object().value("arguments").toArray();
    // Two arguments were given and three entries are expected, the first option standing at index
    // 1. An option added by the check itself would raise the count.
    QCOMPARE(arguments.size(), 3);
    QCOMPARE(arguments.at(1).toString(), QStringLiteral("--installation-check"));
  }

  // Each record must stop the start with its own message. The shared text is for records that
  // cannot be read as a JSON object at all.
  void pendingRepairBlocksTheShow_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("message");
    const QString unreadable =
        "The update repair record cannot be read. Preserve the saved recovery data and review "
        "the repair before opening the show.";
    QTest::addRow("restoring") << QByteArray(R"({"state":"restoring"})")
                               << "An update repair was interrupted. Complete the repair before opening the show. "
                                  "Your previous and current recovery snapshots remain saved.";
    QTest::addRow("data restored") << QByteArray(R"({"state":"data-restored"})")
                                   << "The saved checkpoint has been restored. Application repair and confirmation "
                                      "must finish before opening the show.";
    // Stands for any state that has no message of its own.
    QTest::addRow("other state") << QByteArray(R"({"state":"handoff-pending"})")
                                 << "An update repair needs review before opening the show. Your current recovery "
                                    "data has been preserved.";
    QTest::addRow("no state") << QByteArray(R"({"version":1})")
                              << "The update repair record is invalid. Preserve it and the saved recovery data for "
                                 "repair.";
    QTest::addRow("not an object") << QByteArray("[1]") << unreadable;
    QTest::addRow("not JSON") << QByteArray("{\"state\":") << unreadable;
    // This is valid JSON with a known state, but 28 + 16384 + 2 = 16414 bytes long. It must be
    // refused for its size and not get the message of the first row.
    QTest::addRow("over the limit") << QByteArray(R"({"state":"restoring","pad":")") + QByteArray(16384, 'x') + "\"}"
                                    << unreadable;
    // The empty bytes tell the test to make a link instead of a file.
    QTest::addRow("a link") << QByteArray() << unreadable;
  }

  void pendingRepairBlocksTheShow() {
    QFETCH(QByteArray, record);
    QFETCH(QString, message);
    PrivateHome home;
    const QString dataRoot = home.file("event-data");
    QVERIFY(QDir().mkpath(dataRoot));
    // Has to be set before the process starts, so that it looks for the repair record in this
    // folder.
    home.environment().insert("ZARN_UI_SMOKE_DATA_ROOT", dataRoot);
    const QString path = dataRoot + "/update-data-repair.json";
    if (record.isEmpty()) {
      // The target does not exist. A dangling link must still count as a record that cannot be
      // read, not as no record, or the show would open.
      QVERIFY(QFile::link(home.file("missing.json"), path));
    } else {
      writeTemporary(folder_, "record.json", record);
      QVERIFY(QFile::copy(folder_.filePath("record.json"), path));
      QFile::remove(folder_.filePath("record.json"));
    }
    // Started without waiting for the end, because the process stays open with its notice.
    auto process = home.start({});
    QByteArray seen;
    // Waits until the whole message has arrived; on failure the text received so far is printed.
    QVERIFY2(waitForStandardError(*process, message.toUtf8() + '\n', seen), seen.constData());
    // The notice waits for the operator; a quit request closes it, and still the show does not open.
    process->terminate();
    QVERIFY(process->waitForFinished(30000));
    // The process has to handle the quit request and leave by itself, not be ended by the signal.
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 2);
    // The missing log folder shows that the start did not get any further.
    QVERIFY(!QDir(dataRoot + "/logs").exists());
  }

  // "data" is a command only as the first argument. After an option it is passed over, so nothing
  // is read from standard input or written to standard output, and the capabilities report is
  // named on standard error.
  void laterDataArgumentIsNoCommand() {
    PrivateHome home;
    const RuzazidRun run = home.run({"--capabilities", "data", "stats", "-"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains("zarn-capabilities-"));
  }
};

// The test itself needs no display; only the programs it starts may use one. The moc include below
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(CommandModesTest)
#include "tst_command_modes.moc"
