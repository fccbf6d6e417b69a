// The indexer process controller against shell scripts standing in for
// zarn-indexer: the command line, the status lines and their bounds, the
// pause lines, a child that ignores the terminate request, and the
// generation loads after UPDATED and at start-up.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "diagnostics/diagnostics_sink.h"
#include "library/zarn_indexer_controller.h"
#include "media_index_fixture.h"

using namespace media_index_fixture;
using zarn::qtquick::ZarnIndexerController;

namespace {

// Holds the policy and limits the controller accepts as current. The 5 tracks and 9 keys come back
// in the text of the updated signal.
const QByteArray kPolicyManifest =
    R"({"tracks":5,"keys":9,"companionPolicy":"unicode17-nfd-simple-unique-v1",)"
    R"("zipMemberLimits":{"audioBytes":268435456,"graphicsBytes":67108864}})";

// An index root whose current.txt names generations/3.
void writeGeneration(const QString& root, const QByteArray& pointer, bool withKeys, const QByteArray& manifest) {
  // No tracks.tsv is written, and the controller must still load such a generation: for it the
  // pointer, the keys and a manifest with the current policy are enough.
  writeFile(QDir(root).filePath("current.txt"), pointer);
  writeFile(QDir(root).filePath("generations/3/manifest.json"), manifest);
  if (withKeys) writeFile(QDir(root).filePath("generations/3/keys.fst"), "keys");
}

// Counts since the last clearDiagnosticsSink, which init calls, so the numbers expected below are
// those of one test or one data row.
int countEvents(const QString& name) {
  int count = 0;
  for (const auto& event : zarn::qtquick::sessionTraceEvents()) count += event.name == name ? 1 : 0;
  return count;
}

}  // namespace

class IndexerControllerTest : public QObject {
  Q_OBJECT

  QTemporaryDir scripts_;
  QTemporaryDir media_;
  // Gives each script a file name of its own, so a new one can be written while an earlier one is
  // still running.
  int serial_ = 0;

  // A script printing `output` (printf escapes) and ending with `tail`.
  QString script(const QByteArray& output, const QByteArray& tail = "exit 0\n") {
    // The output becomes the format of a shell printf in single quotes. It may hold no single
    // quote or stray percent sign, and escapes such as \t and \n are left for the shell to turn
    // into bytes.
    const QString name = QStringLiteral("indexer-%1").arg(++serial_);
    const QString path = writeScript(scripts_.path(), name, "printf '" + output + "'\n" + tail);
    // The variable holds for the whole test process, so a controller starts the script made last.
    // script() must therefore be called before startRebuild.
    qputenv("ZARN_INDEXER_BIN", path.toUtf8());
    return path;
  }

 private slots:
  void init() { zarn::qtquick::clearDiagnosticsSink(); }

  void commandLineNamesTheRootsInOrder() {
    QTemporaryDir index;
    const QString argumentsFile = scripts_.filePath("arguments.txt");
    // Writes the arguments one to a line, which keeps their order and limits visible.
    script("", "for a in \"$@\"; do echo \"$a\"; done > '" + argumentsFile.toUtf8() + "'\n");
    ZarnIndexerController controller;
    QSignalSpy unavailable(&controller, &ZarnIndexerController::unavailable);
    // The two blank roots are dropped and the paths are cleaned: Pop/.. falls back to the media
    // folder, and the closing slashes go from Rock/ and root//.
    controller.startRebuild({"  ", media_.path() + "/Pop/..", "", media_.path() + "/Rock/"}, index.path() + "/root//");
    QCOMPARE(controller.statusText(), QStringLiteral("Keel fuzzy index starting..."));
    QVERIFY(controller.isRunning());
    // The script ends without publishing, which is reported once as unavailable. Waiting for that
    // signal also makes sure the arguments file is complete before it is read.
    QTRY_COMPARE(unavailable.count(), 1);
    QCOMPARE(controller.statusText(), QStringLiteral("Keel fuzzy index stopped"));
    const QStringList arguments = QString::fromUtf8(readFile(argumentsFile)).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(arguments, QStringList({"rebuild", "--stdin-control", "--out", index.path() + "/root", "--media-root",
                                     media_.path(), "--media-root", media_.path() + "/Rock"}));
    // The script doesn't create this folder, so the controller must have made it for the indexer.
    QVERIFY(QFileInfo(index.path() + "/root").isDir());
    QCOMPARE(countEvents("index.process.start.request"), 1);
    QCOMPARE(countEvents("index.process.started"), 1);
  }

  // Without a usable root or an output path nothing is started and no signal is sent: the first
  // call has blank roots only, the second a good root but no output.
  void blankRootsChangeNothing() {
    script("");
    ZarnIndexerController controller;
    QSignalSpy unavailable(&controller, &ZarnIndexerController::unavailable);
    controller.startRebuild({" ", ""}, scripts_.path());
    controller.startRebuild({media_.path()}, QString());
    QVERIFY(!controller.isRunning());
    QCOMPARE(controller.statusText(), QStringLiteral("Keel fuzzy index not running"));
    QCOMPARE(unavailable.count(), 0);
  }

  // A progress line needs a whole percent from 0 up to less than 100 and a status that isn't
  // empty; 100, -1 and 4.5 are ignored. A pause line needs a tab and a number above 0. Refused
  // lines don't end the run, as the script then stops in the normal way.
  void statusLines_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("progressCount");
    QTest::addColumn<QList<quint64>>("pausedIds");
    QTest::addColumn<QString>("firstUnavailable");
    const QByteArray progress42 = R"(PROGRESS\t{"percent":42,"processed":3,"total":7,"status":"Scanning"}\n)";
    QTest::addRow("progress twice") << progress42 + progress42 << 2 << QList<quint64>{} << "Keel fuzzy index stopped";
    QTest::addRow("progress out of range")
        << QByteArray(R"(PROGRESS\t{"percent":100,"status":"x"}\nPROGRESS\t{"percent":-1,"status":"x"}\n)"
                      R"(PROGRESS\t{"percent":4.5,"status":"x"}\nPROGRESS\t{"percent":4,"status":""}\n)"
                      R"(PROGRESS\tnot json\n)")
        << 0 << QList<quint64>{} << "Keel fuzzy index stopped";
    // In the second line the shell's printf reads \t as a tab, so the id that arrives is ab, which
    // is no number. The last line has a blank in place of the tab. Of the four, 12 alone is
    // reported.
    QTest::addRow("paused ids") << QByteArray("PAUSED\\t0\\nPAUSED\\tab\\nPAUSED\\t12\\nPAUSED 5\\n") << 0
                                << QList<quint64>{12} << "Keel fuzzy index stopped";
    QTest::addRow("carriage return") << QByteArray("PAUSED\\t7\\r\\n") << 0 << QList<quint64>{7}
                                     << "Keel fuzzy index stopped";
    QTest::addRow("failed trimmed") << QByteArray("  FAILED  \\n") << 0 << QList<quint64>{}
                                    << "Keel fuzzy index sweep failed";
    // FAILED must be the whole line once blanks are trimmed. UPDATED is looser and is matched by
    // its start, as the rows of updatedLoadsTheGeneration show.
    QTest::addRow("failed with a word") << QByteArray("FAILED now\\n") << 0 << QList<quint64>{}
                                        << "Keel fuzzy index stopped";
  }

  void statusLines() {
    QFETCH(QByteArray, output);
    QFETCH(int, progressCount);
    QFETCH(QList<quint64>, pausedIds);
    QFETCH(QString, firstUnavailable);
    QTemporaryDir index;
    script(output);
    ZarnIndexerController controller;
    QSignalSpy progress(&controller, &ZarnIndexerController::progress);
    QSignalSpy paused(&controller, &ZarnIndexerController::paused);
    QSignalSpy unavailable(&controller, &ZarnIndexerController::unavailable);
    controller.startRebuild({media_.path()}, index.path());
    QTRY_VERIFY(!controller.isRunning() && !unavailable.isEmpty());
    // In the failed row the sweep failure is reported first and the stop after it. Waiting for the
    // final text makes sure all output has been handled before the signals are counted.
    QTRY_COMPARE(controller.statusText(), QStringLiteral("Keel fuzzy index stopped"));
    QCOMPARE(progress.count(), progressCount);
    QList<quint64> ids;
    for (const auto& call : paused) ids.append(call.at(0).toULongLong());
    QCOMPARE(ids, pausedIds);
    QCOMPARE(unavailable.first().at(0).toString(), firstUnavailable);
    // Two equal progress lines give two signals but one trace event, so the trace is not filled by
    // repeats.
    QCOMPARE(countEvents("index.progress"), progressCount > 0 ? 1 : 0);
    if (progressCount > 0) {
      QCOMPARE(progress.first().at(0).toInt(), 42);
      QCOMPARE(progress.first().at(1).toULongLong(), quint64{3});
      QCOMPARE(progress.first().at(2).toULongLong(), quint64{7});
      QCOMPARE(progress.first().at(3).toString(), QStringLiteral("Scanning"));
    }
  }

  void lineSplitAcrossReadsIsJoined() {
    QTemporaryDir index;
    // The script sends the start of a line, waits 0.3 seconds and then sends the id with its line
    // feed. The controller has to hold the first part back until the line is complete; taken alone
    // it has no id and would be ignored.
    script("PAUSED\\t", "sleep 0.3\nprintf '9\\n'\nexit 0\n");
    ZarnIndexerController controller;
    QSignalSpy paused(&controller, &ZarnIndexerController::paused);
    controller.startRebuild({media_.path()}, index.path());
    QTRY_COMPARE(paused.count(), 1);
    QCOMPARE(paused.first().at(0).toULongLong(), quint64{9});
  }

  // Loading depends on the pointer on disk, not on what follows the word UPDATED. An empty or
  // absolute pointer must leave the controller without a generation.
  void updatedLoadsTheGeneration_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QByteArray>("pointer");
    QTest::addColumn<bool>("loads");
    const QByteArray exit = "exit 0\n";
    // The 307200 bytes are line feeds alone, 300 KiB of empty lines. They mean nothing to the
    // controller, but they have to be read through to reach whatever follows.
    const QByteArray blankLines = "yes '' | head -c 307200\n";
    QTest::addRow("bare word") << QByteArray("UPDATED\\n") << exit << QByteArray("generations/3\n") << true;
    QTest::addRow("prefix") << QByteArray("UPDATEDxyz 1 2\\n") << exit << QByteArray("generations/3\n") << true;
    QTest::addRow("empty pointer") << QByteArray("UPDATED\\n") << exit << QByteArray() << false;
    QTest::addRow("bad pointer") << QByteArray("UPDATED\\n") << exit << QByteArray("/tmp/generations/3") << false;
    // The published line held back by the turn budget is still read when
    // the process ends: the sweep is not reported as stopped.
    QTest::addRow("after 300 KiB of blank lines")
        << QByteArray() << blankLines + "printf 'UPDATED\\n'\n" + exit << QByteArray("generations/3\n") << true;
    QTest::addRow("before 300 KiB") << QByteArray("UPDATED\\n") << blankLines + exit
                                    << QByteArray("generations/3\n") << true;
  }

  void updatedLoadsTheGeneration() {
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, pointer);
    QFETCH(bool, loads);
    QTemporaryDir index;
    // The generation is on disk before the process starts, because the script just prints the line
    // and publishes nothing itself.
    writeGeneration(index.path(), pointer, true, kPolicyManifest);
    script(output, tail);
    ZarnIndexerController controller;
    QSignalSpy updated(&controller, &ZarnIndexerController::updated);
    QSignalSpy unavailable(&controller, &ZarnIndexerController::unavailable);
    controller.startRebuild({media_.path()}, index.path());
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isRunning(), 10000);
    // Gives a late signal time to arrive, so that a second updated or unavailable would be counted
    // below.
    QTest::qWait(50);
    QCOMPARE(updated.count(), loads ? 1 : 0);
    // The two results exclude each other. After a good load the end of the process is not reported
    // as a stop, and after a failed one there is a single report, not one for the load and another
    // for the exit.
    QCOMPARE(unavailable.count(), loads ? 0 : 1);
    if (loads) {
      QCOMPARE(updated.first().at(0).toString(), QStringLiteral("Keel fuzzy index updated! 5 tracks, 9 keys"));
      QCOMPARE(controller.currentGenerationPath(), index.path() + "/generations/3");
    } else {
      QVERIFY(controller.currentGenerationPath().isEmpty());
    }
  }

  void oversizedOutputEndsTheRun() {
    QTemporaryDir index;
    // 70000 letters without a line feed, so no line is ever complete and the controller can't just
    // wait for more. The sleep keeps the script from ending by itself, which leaves it to the
    // controller to end the run.
    script("", "head -c 70000 /dev/zero | tr '\\0' a\nsleep 10\n");
    ZarnIndexerController controller;
    QSignalSpy unavailable(&controller, &ZarnIndexerController::unavailable);
    controller.startRebuild({media_.path()}, index.path());
    // The kill is also reported as a crash before the end.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isRunning() && unavailable.count() >= 2, 10000);
    QTRY_COMPARE(controller.statusText(), QStringLiteral("Keel fuzzy index stopped"));
    // The first message names the cause and the last one the plain stop. A display that shows the
    // newest text ends with the stop.
    QCOMPARE(unavailable.first().at(0).toString(),
             QStringLiteral("Keel fuzzy index unavailable: oversized helper response"));
    QCOMPARE(unavailable.last().at(0).toString(), QStringLiteral("Keel fuzzy index stopped"));
    QCOMPARE(countEvents("index.protocol.oversized"), 1);
  }

  // The failure line and the exit are separate reports, unlike UPDATED, after which the exit stays
  // silent.
  void failedThenExitReportsTwice() {
    QTemporaryDir index;
    script("FAILED\\n", "exit 1\n");
    ZarnIndexerController controller;
    QSignalSpy unavailable(&controller, &ZarnIndexerController::unavailable);
    controller.startRebuild({media_.path()}, index.path());
    QTRY_COMPARE(unavailable.count(), 2);
    QCOMPARE(unavailable.at(0).at(0).toString(), QStringLiteral("Keel fuzzy index sweep failed"));
    QCOMPARE(controller.statusText(), QStringLiteral("Keel fuzzy index stopped"));
  }

  void pauseLinesReachTheIndexer() {
    QTemporaryDir index;
    const QString received = scripts_.filePath("received.txt");
    // cat copies its input to the file, so the file shows the lines exactly as the indexer would
    // read them.
    script("", "cat > '" + received.toUtf8() + "'\n");
    ZarnIndexerController controller;
    controller.startRebuild({media_.path()}, index.path());
    // Written while the process is still starting: kept until it runs.
    controller.sendPauseState(true, 1);
    controller.sendPauseState(false, 1);
    controller.sendPauseState(true, 2);
    // A pause carries its id, while RESUME is sent without one. The three lines must arrive
    // complete and in the order of the calls.
    QTRY_COMPARE(readFile(received), QByteArray("PAUSE 1\nRESUME\nPAUSE 2\n"));
    controller.stop();
    QVERIFY(!controller.isRunning());
  }

  void noPauseLinesAfterPublication() {
    QTemporaryDir index;
    writeGeneration(index.path(), "generations/3\n", true, kPolicyManifest);
    const QString received = scripts_.filePath("after-publication.txt");
    script("UPDATED\\n", "cat > '" + received.toUtf8() + "'\n");
    ZarnIndexerController controller;
    QSignalSpy updated(&controller, &ZarnIndexerController::updated);
    controller.startRebuild({media_.path()}, index.path());
    QTRY_COMPARE(updated.count(), 1);
    // The generation is published by now, so the pause has no sweep to hold and must not be
    // written, although the script is still reading its input.
    controller.sendPauseState(true, 1);
    QTest::qWait(100);
    controller.stop();
    QCOMPARE(readFile(received), QByteArray());
  }

  void stopKillsAChildThatIgnoresTerminate() {
    QTemporaryDir index;
    // The shell ignores the terminate signal, and its sleeps inherit that, so nothing short of a
    // kill ends the loop.
    script("", "trap '' TERM\nwhile :; do sleep 0.1; done\n");
    ZarnIndexerController controller;
    QSignalSpy unavailable(&controller, &ZarnIndexerController::unavailable);
    controller.startRebuild({media_.path()}, index.path());
    QTRY_VERIFY(countEvents("index.process.started") == 1);
    // The started event comes when the process runs, which may be before the shell has set its
    // trap. A terminate request in that gap would end it at once and the escalation would not be
    // seen.
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    controller.stop();
    // stop() blocks while it gives the child time to leave by itself, here at least 2.9 seconds,
    // and kills it after that. It returns with the process gone.
    QVERIFY(timer.elapsed() >= 2900);
    QVERIFY(!controller.isRunning());
    QCOMPARE(countEvents("index.process.stop.escalated"), 1);
    QTest::qWait(50);
    // A stop the caller asked for is not a failure, even when it took a kill, so no unavailable
    // signal may follow.
    QCOMPARE(unavailable.count(), 0);
  }

  void secondStartStopsTheFirstQuietly() {
    QTemporaryDir index;
    // Both scripts sleep for 10 seconds, far longer than the checks take, so neither can end by
    // itself and blur who stopped it.
    script("", "sleep 10\n");
    ZarnIndexerController controller;
    QSignalSpy unavailable(&controller, &ZarnIndexerController::unavailable);
    controller.startRebuild({media_.path()}, index.path());
    QTRY_COMPARE(countEvents("index.process.started"), 1);
    script("", "sleep 10\n");
    controller.startRebuild({media_.path()}, index.path());
    QTest::qWait(100);
    // Replacing a run is silent: the end of the first process must not reach the listeners, who
    // would take it for the end of the second.
    QCOMPARE(unavailable.count(), 0);
    QVERIFY(controller.isRunning());
    controller.stop();
  }

  // Having no index yet is normal at start-up, so a missing pointer or missing keys gives false
  // without a signal. A complete index built under another policy is reported, since the user has
  // to rebuild it. One capital letter in the policy name is enough for that.
  void readyIndexAtStartUp_data() {
    QTest::addColumn<QByteArray>("pointer");
    QTest::addColumn<bool>("withKeys");
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("unavailableText");
    QTest::addRow("ready") << QByteArray("generations/3\n") << true << kPolicyManifest << true << QString();
    QTest::addRow("no pointer") << QByteArray() << true << kPolicyManifest << false << QString();
    QTest::addRow("no keys") << QByteArray("generations/3") << false << kPolicyManifest << false << QString();
    // The manifest is copied first because replace changes the array it is called on and the
    // original is shared by other rows.
    QTest::addRow("other policy") << QByteArray("generations/3") << true
                                  << QByteArray(kPolicyManifest).replace("unicode17", "Unicode17") << false
                                  << "Library cache needs a rebuild for current media policies";
  }

  void readyIndexAtStartUp() {
    QFETCH(QByteArray, pointer);
    QFETCH(bool, withKeys);
    QFETCH(QByteArray, manifest);
    QFETCH(bool, loaded);
    QFETCH(QString, unavailableText);
    QTemporaryDir index;
    writeGeneration(index.path(), pointer, withKeys, manifest);
    ZarnIndexerController controller;
    QSignalSpy updated(&controller, &ZarnIndexerController::updated);
    QSignalSpy unavailable(&controller, &ZarnIndexerController::unavailable);
    // Loading happens within the call: the signals are counted straight after it, with no event
    // loop run in between.
    QCOMPARE(controller.loadReadyIndex(index.path()), loaded);
    QCOMPARE(updated.count(), loaded ? 1 : 0);
    QCOMPARE(unavailable.count(), unavailableText.isEmpty() ? 0 : 1);
    if (!unavailableText.isEmpty()) QCOMPARE(unavailable.first().at(0).toString(), unavailableText);
    QCOMPARE(controller.currentGenerationPath().isEmpty(), !loaded);
  }

  void programLookupOrder() {
    const QString valid = script("");
    // Blanks and line feeds around the path in the variable must be trimmed before the file is
    // looked for.
    qputenv("ZARN_INDEXER_BIN", ("  " + valid + "\n").toUtf8());
    QCOMPARE(zarn::qtquick::locateIndexerProgram(), valid);
    // A missing or non-executable file is passed over for the
    // application's folder, then PATH.
    const QString plain = scripts_.filePath("not-executable");
    writeFile(plain, "#!/bin/sh\n");
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("zarn-indexer");
    const QByteArray path = qgetenv("PATH");
    // PATH is cut down to the scripts folder, so an indexer installed on the machine can't be
    // found in place of the one written next.
    qputenv("PATH", scripts_.path().toUtf8());
    writeScript(scripts_.path(), "zarn-indexer", "exit 0\n");
    for (const QString& candidate : {scripts_.filePath("missing"), plain}) {
      qputenv("ZARN_INDEXER_BIN", candidate.toUtf8());
      // A build may or may not have put zarn-indexer beside the test program. If it is there it
      // goes before PATH, so the expected path is worked out from what is on disk.
      const QString expected = QFileInfo(beside).isExecutable() ? beside : scripts_.filePath("zarn-indexer");
      QCOMPARE(zarn::qtquick::locateIndexerProgram(), expected);
    }
    // The variable belongs to the whole process, and the tools started by other tests need the
    // real search path again.
    qputenv("PATH", path);
  }
};

QTEST_MAIN(IndexerControllerTest)
#include "tst_indexer_controller.moc"
