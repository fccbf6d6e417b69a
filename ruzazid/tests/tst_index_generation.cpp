// The host's reading rules for a published index: the pointer file, the
// manifest's policies and roots, the summary, the sanitised import report
// and the pruning of superseded generations (with a real generation from
// zarn-indexer, and another writer holding the lock through flock(1)).
#include <QCoreApplication>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "diagnostics/diagnostics_sink.h"
#include "library/index_generation.h"
#include "media_index_fixture.h"
#include "zarn/core.h"

using namespace media_index_fixture;
using namespace zarn::qtquick;

namespace {

// An empty root leaves mediaRoot out altogether, so a row can build the layout with a list, the
// one with a single root, or neither.
QByteArray manifestWith(const QString& policy, qint64 audio, qint64 graphics, const QJsonArray& roots,
                        const QString& root) {
  QJsonObject manifest{{"tracks", 3},
                       {"keys", 4},
                       {"companionPolicy", policy},
                       {"zipMemberLimits", QJsonObject{{"audioBytes", audio}, {"graphicsBytes", graphics}}},
                       {"mediaRoots", roots}};
  if (!root.isEmpty()) manifest.insert("mediaRoot", root);
  return QJsonDocument(manifest).toJson(QJsonDocument::Compact);
}

// Keeps the outcome of the latest io.end event for the operation, since a test may run the same
// one several times. With no such event the result is empty, which matches none of the outcomes
// expected here.
QString lastOutcome(const QString& operation) {
  QString outcome;
  for (const auto& event : sessionTraceEvents()) {
    if (event.name == "io.end" && event.details.value("operation").toString() == operation)
      outcome = event.details.value("outcome").toString();
  }
  return outcome;
}

// Builds the nine members a report needs. byTarget gets byTargetLength counts, zeros apart from
// the first, which is element; passing -1 or 0.5 there spoils a single count and leaves the rest
// well formed.
QJsonObject report(int rejected, int target, int reason, int byTargetLength, double element = 0) {
  QJsonArray byTarget;
  for (int i = 0; i < byTargetLength; ++i) byTarget.append(i == 0 ? element : 0.0);
  return QJsonObject{{"rejected", rejected}, {"target", target}, {"reason", reason}, {"offset", 4},
                     {"length", 2},          {"expected", 1},    {"actual", 3},      {"record", 0},
                     {"byTarget", byTarget}};
}

}  // namespace

// folder_ lives as long as the test object, and the pointer rows overwrite one file in it. Tests
// that need a clean index root make their own temporary folder.
class IndexGenerationTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;

 private slots:
  // Qt Test calls this before each test function and each data row, so lastOutcome can't pick up
  // an event from an earlier one.
  void init() { clearDiagnosticsSink(); }

  // After trimming, the content must be generations/ followed by digits to the end. The absolute
  // and parent rows both end in a valid-looking number, so checking the tail alone would let them
  // through.
  void pointerFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("outcome");
    QTest::addRow("with line feed") << QByteArray("generations/12\n") << "generations/12" << "ok";
    QTest::addRow("blanks around") << QByteArray("  generations/7 \r\n") << "generations/7" << "ok";
    QTest::addRow("letter after digits") << QByteArray("generations/12a") << QString() << "invalid";
    QTest::addRow("nothing after slash") << QByteArray("generations/") << QString() << "invalid";
    QTest::addRow("backslash") << QByteArray("generations\\12") << QString() << "invalid";
    QTest::addRow("absolute") << QByteArray("/srv/index/generations/12") << QString() << "invalid";
    QTest::addRow("parent") << QByteArray("generations/../../12") << QString() << "invalid";
    // The 13 characters of generations/1 and 4084 blanks make 4097 bytes. Trimmed, this would be a
    // good pointer, so its size is the one ground for refusing it.
    QTest::addRow("4097 bytes") << QByteArray("generations/1").append(QByteArray(4084, ' ')) << QString()
                                << "invalid";
  }

  void pointerFile() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QFETCH(QString, outcome);
    const QString path = folder_.filePath("pointer.txt");
    QVERIFY(writeFile(path, content));
    // A refused pointer is an empty string whatever the reason; the traced outcome tells invalid
    // content from a file that could not be opened.
    QCOMPARE(readIndexPointer(path), expected);
    QCOMPARE(lastOutcome("index.pointer.read"), outcome);
  }

  void missingPointerFileIsOpenFailed() {
    QVERIFY(readIndexPointer(folder_.filePath("absent.txt")).isEmpty());
    QCOMPARE(lastOutcome("index.pointer.read"), QStringLiteral("open-failed"));
  }

  void pointerFifoIsNeverOpened() {
    // Opening a fifo for reading normally blocks until a writer turns up, and there is none here.
    // That the call returns at all is therefore part of the check.
    const QString fifo = folder_.filePath("fifo.txt");
    QVERIFY(runTool("/usr/bin/mkfifo", {fifo}));
    QVERIFY(readIndexPointer(fifo).isEmpty());
  }

  void currentGenerationNeedsKeysAndTracks() {
    QTemporaryDir root;
    // The pointer and the keys are in place first, so the empty result can only come from the
    // missing tracks.tsv. One-letter contents are enough because resolving looks for the files,
    // not into them.
    writeFile(root.filePath("current.txt"), "generations/5\n");
    writeFile(root.filePath("generations/5/keys.fst"), "k");
    QVERIFY(resolveCurrentIndexGeneration(root.path()).isEmpty());
    writeFile(root.filePath("generations/5/tracks.tsv"), "t");
    // The result is the full path below the index root, not the relative text of the pointer.
    QCOMPARE(resolveCurrentIndexGeneration(root.path()), root.filePath("generations/5"));
  }

  // The limits are 256 MiB for audio and 64 MiB for graphics and must be met exactly: one byte
  // less already fails, as does the policy name in capitals. A match tells the caller that the
  // index was built under the rules in force now.
  void manifestPolicy_data() {
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<bool>("matches");
    const QString policy = "unicode17-nfd-simple-unique-v1";
    QTest::addRow("current") << manifestWith(policy, 268435456, 67108864, {}, {}) << true;
    QTest::addRow("policy in other case") << manifestWith(policy.toUpper(), 268435456, 67108864, {}, {}) << false;
    QTest::addRow("audio one byte less") << manifestWith(policy, 268435455, 67108864, {}, {}) << false;
    QTest::addRow("graphics other") << manifestWith(policy, 268435456, 1, {}, {}) << false;
    QTest::addRow("limits missing")
        << QByteArray(R"({"companionPolicy":"unicode17-nfd-simple-unique-v1"})") << false;
    QTest::addRow("not json") << QByteArray("{") << false;
    // Trailing blanks leave the JSON valid, so this row is refused for its length: the padding
    // alone is one byte more than 1 MiB.
    QTest::addRow("too large") << manifestWith(policy, 268435456, 67108864, {}, {}).append(QByteArray(1048577, ' '))
                               << false;
  }

  void manifestPolicy() {
    QFETCH(QByteArray, manifest);
    QFETCH(bool, matches);
    QTemporaryDir generation;
    QVERIFY(writeFile(generation.filePath("manifest.json"), manifest));
    QCOMPARE(indexManifestMatchesPolicy(generation.path()), matches);
  }

  // Roots are compared as cleaned paths, so media/./ equals media, but case counts. The single
  // mediaRoot is accepted when the list is empty.
  void manifestRoots_data() {
    QTest::addColumn<QJsonArray>("roots");
    QTest::addColumn<QString>("single");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<bool>("matches");
    const QString media = folder_.path();
    QTest::addRow("listed") << QJsonArray{"/srv/other", media} << QString() << media << true;
    QTest::addRow("listed cleaned") << QJsonArray{media + "/./"} << QString() << media << true;
    QTest::addRow("other case only") << QJsonArray{media.toUpper()} << QString() << media << false;
    QTest::addRow("older one-root layout") << QJsonArray{} << media << media << true;
    QTest::addRow("neither") << QJsonArray{} << QString() << media << false;
  }

  void manifestRoots() {
    QFETCH(QJsonArray, roots);
    QFETCH(QString, single);
    QFETCH(QString, wanted);
    QFETCH(bool, matches);
    QTemporaryDir generation;
    // The limits of 1 and 1 would fail the policy check. The roots check must still succeed, which
    // keeps the two questions independent.
    QVERIFY(writeFile(generation.filePath("manifest.json"),
                      manifestWith("unicode17-nfd-simple-unique-v1", 1, 1, roots, single)));
    QCOMPARE(indexManifestMatchesRoots(generation.path(), wanted), matches);
  }

  // The text and the outcome are separate answers. Zero tracks drops the counts but is still ok; a
  // manifest that is no object gives the same short text and is traced as invalid; an oversized
  // one gives no text.
  void manifestSummary_data() {
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("outcome");
    QTest::addRow("counts") << QByteArray(R"({"tracks":12,"keys":30})")
                            << "Keel fuzzy index updated! 12 tracks, 30 keys" << "ok";
    QTest::addRow("no tracks") << QByteArray(R"({"tracks":0,"keys":30})") << "Keel fuzzy index updated!" << "ok";
    QTest::addRow("not an object") << QByteArray("[1,2]") << "Keel fuzzy index updated!" << "invalid";
    QTest::addRow("too large") << QByteArray(1048577, ' ') << QString() << "invalid";
  }

  void manifestSummary() {
    QFETCH(QByteArray, manifest);
    QFETCH(QString, expected);
    QFETCH(QString, outcome);
    QTemporaryDir generation;
    QVERIFY(writeFile(generation.filePath("manifest.json"), manifest));
    QCOMPARE(summarizeIndexManifest(generation.path()), expected);
    QCOMPARE(lastOutcome("index.manifest.read"), outcome);
  }

  // The target may go up to the number of counts: 10 of 10 and 47 of 47 pass, 11 of 10 fails. That
  // number is itself restricted, since 10 and 47 are accepted while 11 and 29 are not. Reason 10
  // passes and 11 fails. In the first row rejected is 2 though the counts are all zero, so the sum
  // is not checked.
  void diagnostics_data() {
    QTest::addColumn<QJsonObject>("source");
    QTest::addColumn<bool>("kept");
    QTest::addRow("well formed") << report(2, 10, 3, 10) << true;
    QTest::addRow("47 targets") << report(1, 47, 10, 47) << true;
    QTest::addRow("nothing rejected") << report(0, 10, 3, 10) << false;
    QTest::addRow("target 48") << report(1, 48, 3, 47) << false;
    QTest::addRow("reason 11") << report(1, 3, 11, 10) << false;
    QTest::addRow("11 counts") << report(1, 3, 3, 11) << false;
    QTest::addRow("29 counts") << report(1, 3, 3, 29) << false;
    QTest::addRow("target past the counts") << report(1, 11, 3, 10) << false;
    QTest::addRow("negative count") << report(1, 3, 3, 10, -1) << false;
    QTest::addRow("fractional count") << report(1, 3, 3, 10, 0.5) << false;
    // One member taken out of a report that would otherwise be kept: an incomplete report is
    // dropped as a whole, not filled up with a default.
    QJsonObject missing = report(1, 3, 3, 10);
    missing.remove("record");
    QTest::addRow("member missing") << missing << false;
  }

  void diagnostics() {
    QFETCH(QJsonObject, source);
    QFETCH(bool, kept);
    const QJsonObject sanitized = sanitizePrimitiveDiagnostics({{"primitiveDiagnostics", source}});
    QCOMPARE(sanitized.isEmpty(), !kept);
    if (kept) {
      // Nine is the number of members report() builds. Together with the next line it shows that a
      // good report passes through unchanged, with nothing added or lost.
      QCOMPARE(sanitized.size(), 9);
      QCOMPARE(sanitized, source);
    }
  }

  void pruneRefusesUnsafeRoots() {
    // The first path is too long, at one character more than 32768. The second holds a null
    // character, where a C call would end the string and so act on folder_ itself, a folder that
    // exists. Both must be turned down before the disk is touched.
    QVERIFY(!pruneIndexGenerations(QString(32769, 'a')));
    QCOMPARE(lastOutcome("index.generations.prune"), QStringLiteral("rejected"));
    QVERIFY(!pruneIndexGenerations(folder_.path() + QChar(u'\0') + "x"));
    QCOMPARE(lastOutcome("index.generations.prune"), QStringLiteral("rejected"));
  }

  void realGenerationImportsAndPrunes() {
    QTemporaryDir media;
    QTemporaryDir root;
    QVERIFY(writeKaraokeTree(media.path(), 4));
    // Two sweeps leave two generations; the first is superseded.
    for (int sweep = 0; sweep < 2; ++sweep)
      QVERIFY(runTool(ZARN_INDEXER_PROGRAM, {"rebuild", "--media-root", media.path(), "--out", root.path()}));
    const QString generation = resolveCurrentIndexGeneration(root.path());
    QVERIFY(!generation.isEmpty());
    QVERIFY(indexManifestMatchesPolicy(generation));
    QVERIFY(indexManifestMatchesRoots(generation, media.path()));

    // The test owns the core: it is created here, filled by the import and freed below, after the
    // last import that uses it.
    zarn_core* core = zarn_core_create();
    QCOMPARE(static_cast<int>(importIndexTracks(core, root.path(), media.path())), expectedTrackCount(media.path()));
    QCOMPARE(lastOutcome("index.tracks.import"), QStringLiteral("ok"));
    // Another media root is not this generation's.
    QCOMPARE(importIndexTracks(core, root.path(), folder_.path()), 0u);
    zarn_core_free(core);

    const QDir generations(QDir(root.path()).filePath("generations"));
    // What an interrupted build and an older generation leave behind.
    QVERIFY(QDir().mkpath(QDir(root.path()).filePath(".staging/17")));
    QVERIFY(QDir().mkpath(generations.filePath("1")));
    QProcess holder;
    // Holds the lock until its input closes.
    holder.start("/usr/bin/flock", {"-o", QDir(root.path()).filePath("writer.lock"), "/bin/cat"});
    QVERIFY(holder.waitForStarted());
    // waitForStarted says that flock runs, not that it has the lock yet; the pause gives it time
    // to take it.
    QTest::qWait(200);
    const int before = generations.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    // While another writer holds the lock, pruning must give up and remove nothing, although
    // generation 1 is there to be removed. The equal folder counts prove it.
    QVERIFY(!pruneIndexGenerations(root.path()));
    QCOMPARE(lastOutcome("index.generations.prune"), QStringLiteral("deferred"));
    QCOMPARE(generations.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), before);
    holder.closeWriteChannel();
    // The lock is free only once the holder has exited, so the next prune must not start before
    // this.
    QVERIFY(holder.waitForFinished());

    QVERIFY(pruneIndexGenerations(root.path()));
    QCOMPARE(lastOutcome("index.generations.prune"), QStringLiteral("ok"));
    // The one folder left must be the current generation; the resolve below confirms that the
    // pointer still leads to it.
    QCOMPARE(generations.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    QVERIFY(QDir(QDir(root.path()).filePath(".staging")).isEmpty());
    QCOMPARE(resolveCurrentIndexGeneration(root.path()), generation);
    // Nothing left to remove: no lock is needed to say so.
    holder.start("/usr/bin/flock", {"-o", QDir(root.path()).filePath("writer.lock"), "/bin/cat"});
    QVERIFY(holder.waitForStarted());
    QTest::qWait(200);
    // Same held lock as before, but this time the answer is true, because the earlier prune left
    // nothing to do.
    QVERIFY(pruneIndexGenerations(root.path()));
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished());
  }
};

// The tests need an application object but no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(IndexGenerationTest)
#include "tst_index_generation.moc"
