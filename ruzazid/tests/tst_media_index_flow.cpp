// The media index from the operator's side, end to end with the real
// zarn-indexer: a rebuild over the active folders up to "Library ready",
// the start-up load of the saved generation, pause and resume, the
// refusals, a saved generation of other media policies, pruning deferred by
// another writer and announcements that arrive while an import runs.
#include <QGuiApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

#include "diagnostics/diagnostics_sink.h"
#include "library/index_rebuild_reports.h"
#include "media_index_fixture.h"
#include "operator_state_probe.h"
#include "zarn/core.h"

using namespace media_index_fixture;
using zarn::qtquick::formatMediaIndexProgressText;

namespace {

// Runs whole rebuilds through the operator state: an indexer process sweeps a generated song tree
// and writes a generation, which the state loads into the core and reports in its status texts.
// MediaIndexProbe exposes the state's inner flags and lets a test announce a generation or occupy
// the library lane itself. Tests of a restart build one state in an inner scope, let it go, and
// build a second over the same cache directory. Performance samples are global and cleared in
// init(), so their counts cover every state a test has built.
const QString kReadyPrefix = QStringLiteral("Library ready: ");
// Follows the song count when the load worked but older generations could not be removed.
const QString kCleanupNotice = QStringLiteral(" \u00b7 Previous cache cleanup failed; check cache folder permissions");

class MediaIndexProbe : public OperatorStateProbe {
 public:
  QString statusText() const { return status_; }
  QString mediaIndexStatusText() const { return mediaIndexStatusText_; }
  quint64 pauseRequestCount() const { return indexPauseId_; }
  bool pauseConfirmed() const { return indexPauseAcknowledged_; }
  bool importInFlight() const { return indexImportInFlight_; }
  QJsonObject latestIndexJobResult() const { return latestIndexJobResult_; }
  // Sets the flag only; nothing is restored.
  void setEventRestore(bool restoring) { restoringEvent_ = restoring; }
  void pause(bool paused) { setMediaIndexPaused(paused); }
  // Calls the update handler directly, so a test can ask for a load of the current generation
  // without an indexer having just written one.
  void announceGeneration(const QString& text) { onIndexUpdated(text); }
  void rebuild(const QStringList& roots, bool preflightAfterLoad) { startIndexRebuild(roots, preflightAfterLoad, true); }
  zarn::qtquick::ZarnIndexerController* indexer() const { return indexerController_; }
  QString indexRoot() const { return indexDirectory(); }
  quint64 libraryRevision() const { return libraryRevision_; }
  // Puts a job on the same lane the library load uses and drops its result, so a test can keep
  // that lane busy.
  void runOnLibraryLane(std::function<QVariantMap()> job) {
    runMediaCheck(std::move(job), [](const QVariantMap&) {}, ZarnMediaWorkQueue::Library);
  }
};

// Matches the exact name over all samples since the last clear, from failed loads as well as from
// good ones.
int countSamples(const QString& name) {
  int count = 0;
  for (const auto& sample : zarn::qtquick::performanceSamples()) count += sample.name == name ? 1 : 0;
  return count;
}

}  // namespace

class MediaIndexFlowTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  // Filled once in initTestCase() and only read afterwards, so all tests share it and
  // expectedTracks_ holds for each of them.
  QTemporaryDir media_;
  int expectedTracks_ = 0;

  // Looks for the ready text alone, so call it on a state that has not been ready before. A
  // timeout is recorded as a failure but returns from this helper only, and the calling test goes
  // on.
  void rebuildAndWait(MediaIndexProbe& state) {
    state.rebuildActiveMediaFolders(false);
    QTRY_VERIFY_WITH_TIMEOUT(state.mediaIndexStatusText().startsWith(kReadyPrefix), 60000);
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.prepare());
    // Set before any state is built, so that rebuilds run the program the build has named.
    qputenv("ZARN_INDEXER_BIN", ZARN_INDEXER_PROGRAM);
    QVERIFY(writeKaraokeTree(media_.path(), 6));
    expectedTracks_ = expectedTrackCount(media_.path());
    // Guards the fixture: with too few tracks the later comparisons would prove little.
    QVERIFY(expectedTracks_ > 6);
  }

  void init() {
    QVERIFY(home_.prepare());
    zarn::qtquick::clearDiagnosticsSink();
    // Removes the generations of the test before; otherwise a new state would load them at
    // start-up and the texts for an absent cache would never show.
    QDir(QDir(qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT")).filePath("cache")).removeRecursively();
  }

  void rebuildLoadsEveryTrackAndStartUpLoadsItAgain() {
    {
      MediaIndexProbe state;
      // Waiting for this text also lets the start-up check finish before folders are added.
      QTRY_COMPARE(state.mediaIndexStatusText(),
                   QStringLiteral("No saved library cache. Choose Rebuild Library to create it."));
      state.addMediaFolderSource(media_.path());
      QCOMPARE(state.statusText(),
               QStringLiteral("Folders changed. Choose Rebuild Library to update the saved cache."));
      // Taken after the folder was added, so the change seen later comes from the load and not
      // from the new source.
      const quint64 revision = state.libraryRevision();
      rebuildAndWait(state);
      QCOMPARE(state.mediaIndexStatusText(), kReadyPrefix + QStringLiteral("%1 songs").arg(expectedTracks_));
      // The core's own count; the songCount property is compared separately below, since the two
      // could drift apart.
      QCOMPARE(zarn_core_song_count(state.core()), expectedTracks_);
      // A preflight that ran over the old library is no longer current.
      QVERIFY(state.libraryRevision() != revision);
      QCOMPARE(state.property("songCount").toInt(), expectedTracks_);
      QCOMPARE(state.property("mediaIndexing").toBool(), false);
      QCOMPARE(state.property("mediaIndexProgressText").toString(), state.mediaIndexStatusText());
      QCOMPARE(state.library()->property("indexProgressPercent").toInt(), 100);
      const QJsonObject job = state.latestIndexJobResult();
      QCOMPARE(job.value("state").toString(), QStringLiteral("succeeded"));
      QCOMPARE(job.value("message").toString(), state.mediaIndexStatusText());
      QCOMPARE(job.value("result").toObject().value("indexed").toInt(), expectedTracks_);
      // Compared in clean form because sources are normalised when they are added.
      QCOMPARE(job.value("result").toObject().value("path").toString(), QDir::cleanPath(media_.path()));
      // One sample for one load: the rebuild must not publish the same generation twice.
      QCOMPARE(countSamples("MediaIndex.Publish"), 1);
      // The common cache follows the published library.
      QTRY_VERIFY_WITH_TIMEOUT(state.property("commonSearchCacheStatus").toString().startsWith("Ready: "), 20000);
      // Superseded generations went; only the current one is left.
      const QStringList generations =
          QDir(QDir(state.indexRoot()).filePath("generations")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
      QCOMPARE(generations.size(), 1);
    }
    // No rebuild is asked for here, so the tracks can only come from the generation saved above.
    MediaIndexProbe restarted;
    QTRY_COMPARE_WITH_TIMEOUT(restarted.mediaIndexStatusText(),
                              kReadyPrefix + QStringLiteral("%1 songs").arg(expectedTracks_), 20000);
    QCOMPARE(zarn_core_song_count(restarted.core()), expectedTracks_);
    QCOMPARE(restarted.property("mediaFolder").toString(), QDir::cleanPath(media_.path()));
  }

  void pauseBeforeLaunchHoldsTheIndexerUntilResume() {
    MediaIndexProbe state;
    state.addMediaFolderSource(media_.path());
    // Nothing to pause before a rebuild runs.
    state.pause(true);
    // The request number goes up only for a pause that is really asked for, so it stays at zero
    // while no rebuild runs.
    QCOMPARE(state.pauseRequestCount(), quint64{0});
    state.rebuildActiveMediaFolders(true);
    QVERIFY(state.property("mediaIndexing").toBool());
    // Asked for before the event loop has run again, hence before the indexer can have reported
    // anything. The second identical call must not count as a new request, so the number ends at
    // 1.
    state.pause(true);
    state.pause(true);
    QCOMPARE(state.pauseRequestCount(), quint64{1});
    // The new indexer's first control line is the pause: it stops at its
    // first control point and confirms.
    QTRY_VERIFY_WITH_TIMEOUT(state.pauseConfirmed(), 20000);
    // Time for an indexer that confirmed the pause but kept working to reach the end and give
    // itself away.
    QTest::qWait(300);
    QVERIFY(!state.mediaIndexStatusText().startsWith(kReadyPrefix));
    state.pause(false);
    // The confirmation is dropped inside the resume call, so a later pause cannot be taken for
    // confirmed on the strength of this one.
    QVERIFY(!state.pauseConfirmed());
    QTRY_VERIFY_WITH_TIMEOUT(state.mediaIndexStatusText().startsWith(kReadyPrefix), 60000);
    QCOMPARE(zarn_core_song_count(state.core()), expectedTracks_);
  }

  void refusedRebuilds_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("restoring");
    QTest::addColumn<QString>("expected");
    QTest::addRow("no folder") << QString() << false
                               << "Choose existing media folders before rebuilding the Keel index";
    QTest::addRow("missing folder") << "/nonexistent/zarn/songs" << false
                                    << "Choose existing media folders before rebuilding the Keel index";
    // The word media stands for the generated folder. It exists and holds songs, so the refusal in
    // this row is due to the restore alone.
    QTest::addRow("event restore") << "media" << true << "Keel media indexer is unavailable";
  }

  void refusedRebuilds() {
    QFETCH(QString, folder);
    QFETCH(bool, restoring);
    QFETCH(QString, expected);
    MediaIndexProbe state;
    state.setEventRestore(restoring);
    state.rebuildMediaIndex(folder == "media" ? media_.path() : folder, false);
    // No waiting: a refusal is complete when the call returns, with the same words in status and
    // toast and without indexing having begun.
    QCOMPARE(state.statusText(), expected);
    QCOMPARE(state.property("toastMessage").toString(), expected);
    QVERIFY(!state.property("mediaIndexing").toBool());
  }

  void secondRebuildWhileOneRunsIsRefused() {
    MediaIndexProbe state;
    state.addMediaFolderSource(media_.path());
    state.rebuildActiveMediaFolders(false);
    // Follows without a turn of the event loop, so the first rebuild cannot have been seen to
    // finish yet.
    state.rebuildActiveMediaFolders(false);
    QCOMPARE(state.statusText(), QStringLiteral("Media indexing is already running"));
    QCOMPARE(state.property("toastMessage").toString(), QStringLiteral("Media indexing is already running"));
    // The refused call must leave the running rebuild alone, which still gets to its end.
    QTRY_VERIFY_WITH_TIMEOUT(state.mediaIndexStatusText().startsWith(kReadyPrefix), 60000);
  }

  void savedGenerationOfOtherPoliciesAsksForARebuild() {
    {
      MediaIndexProbe state;
      state.addMediaFolderSource(media_.path());
      rebuildAndWait(state);
    }
    // Built only to learn the index directory; its own start-up load reads the manifest before or
    // after the edit and is not checked.
    MediaIndexProbe probe;
    const QString root = probe.indexRoot();
    // current.txt holds the path of the current generation relative to the index directory.
    const QString pointer = QString::fromUtf8(readFile(QDir(root).filePath("current.txt"))).trimmed();
    const QString manifest = QDir(QDir(root).filePath(pointer)).filePath("manifest.json");
    QByteArray edited;
    // jq changes this one field and leaves the rest of the manifest as it was, so only the policy
    // can be the reason for the refusal.
    QVERIFY(runTool("/usr/bin/jq", {".companionPolicy = \"unicode16-nfc\"", manifest}, &edited));
    QVERIFY(writeFile(manifest, edited));

    MediaIndexProbe restarted;
    QTRY_COMPARE(restarted.statusText(), QStringLiteral("Library cache needs a rebuild for current media policies"));
    QCOMPARE(restarted.mediaIndexStatusText(),
             QStringLiteral("No saved library cache. Choose Rebuild Library to create it."));
    // The old tracks must not be loaded along with the request for a rebuild.
    QCOMPARE(zarn_core_song_count(restarted.core()), 0);
  }

  void anotherWriterDefersThePruning() {
    {
      MediaIndexProbe state;
      state.addMediaFolderSource(media_.path());
      rebuildAndWait(state);
    }
    const QString root = MediaIndexProbe().indexRoot();
    // An older generation the next clean import would remove.
    QVERIFY(QDir().mkpath(QDir(root).filePath("generations/0")));
    QProcess holder;
    // Holds the lock until its input closes.
    holder.start("/usr/bin/flock", {"-o", QDir(root).filePath("writer.lock"), "/bin/cat"});
    QVERIFY(holder.waitForStarted());
    // waitForStarted() only tells that the process exists; this gives flock time to take the lock
    // before the next state tries to prune.
    QTest::qWait(200);
    MediaIndexProbe restarted;
    // The load itself is complete, with the full song count; the held lock costs only the
    // clean-up, which the notice at the end reports.
    QTRY_COMPARE_WITH_TIMEOUT(restarted.mediaIndexStatusText(),
                              kReadyPrefix + QStringLiteral("%1 songs").arg(expectedTracks_) + kCleanupNotice, 20000);
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished());
  }

  void announcementsDuringAnImportAreCoalesced() {
    {
      MediaIndexProbe state;
      state.addMediaFolderSource(media_.path());
      rebuildAndWait(state);
    }
    MediaIndexProbe state;
    // Either the start-up load is under way or it is already done; both are valid moments for the
    // announcements that follow.
    QTRY_VERIFY(state.importInFlight() || state.mediaIndexStatusText().startsWith(kReadyPrefix));
    // Three more announcements while the start-up load may still run: one
    // load at a time, none refused as a failure.
    for (int i = 0; i < 3; ++i) state.announceGeneration(QStringLiteral("Keel fuzzy index updated!"));
    QTRY_VERIFY_WITH_TIMEOUT(!state.importInFlight() && !state.property("mediaIndexing").toBool(), 20000);
    QCOMPARE(state.mediaIndexStatusText(), kReadyPrefix + QStringLiteral("%1 songs").arg(expectedTracks_));
    QVERIFY(countSamples("MediaIndex.Publish") >= 2);
    // The first state's rebuild and the start-up load make two samples, so three announcements may
    // add one load at most.
    QVERIFY(countSamples("MediaIndex.Publish") <= 3);
  }

  void aFullLibraryLaneDelaysTheLoadWithoutFailingIt() {
    {
      MediaIndexProbe state;
      state.addMediaFolderSource(media_.path());
      rebuildAndWait(state);
    }
    MediaIndexProbe state;
    QTRY_VERIFY_WITH_TIMEOUT(state.mediaIndexStatusText().startsWith(kReadyPrefix), 20000);
    // Other library work holds the lane: one job runs, one waits.
    auto release = std::make_shared<std::atomic_bool>(false);
    for (int i = 0; i < 2; ++i) {
      // The capture is a copy of the pointer, which gives each job its own share in the flag.
      state.runOnLibraryLane([release] {
        while (!release->load()) QThread::msleep(5);
        return QVariantMap();
      });
    }
    state.announceGeneration(QStringLiteral("Keel fuzzy index updated!"));
    // Long enough for a load that gives up on a full lane to show it. It must still count as
    // indexing, with the loading text in place.
    QTest::qWait(600);
    QVERIFY(state.property("mediaIndexing").toBool());
    QCOMPARE(state.mediaIndexStatusText(), QStringLiteral("Loading saved library cache..."));
    // Both jobs end now, the lane becomes free, and the delayed load goes through without a new
    // announcement.
    release->store(true);
    QTRY_COMPARE_WITH_TIMEOUT(state.mediaIndexStatusText(),
                              kReadyPrefix + QStringLiteral("%1 songs").arg(expectedTracks_), 20000);
  }

  void failedSweepEndsWithTheStopText() {
    QTemporaryDir scripts;
    const QString script = writeScript(scripts.path(), "failing-indexer", "echo FAILED\nexit 1\n");
    qputenv("ZARN_INDEXER_BIN", script.toUtf8());
    MediaIndexProbe state;
    state.addMediaFolderSource(media_.path());
    state.rebuildActiveMediaFolders(false);
    // The status says that the index stopped, while the toast below says that the sweep failed:
    // two texts for the same event.
    QTRY_COMPARE_WITH_TIMEOUT(state.mediaIndexStatusText(), QStringLiteral("Keel fuzzy index stopped"), 10000);
    QVERIFY(!state.property("mediaIndexing").toBool());
    QCOMPARE(state.property("toastMessage").toString(), QStringLiteral("Keel fuzzy index sweep failed"));
    // The environment belongs to the whole process, so the tests after this one need the real
    // program back.
    qputenv("ZARN_INDEXER_BIN", ZARN_INDEXER_PROGRAM);
  }

  // An announcement while no generation is current loads nothing.
  void announcementWithoutAGenerationOnlyReports() {
    MediaIndexProbe state;
    // The start-up check has to be over first, or its text could replace that of the announcement.
    QTRY_COMPARE(state.mediaIndexStatusText(),
                 QStringLiteral("No saved library cache. Choose Rebuild Library to create it."));
    state.announceGeneration(QStringLiteral("Keel fuzzy index updated!"));
    QCOMPARE(state.statusText(), QStringLiteral("Keel fuzzy index updated!"));
    // The announced words are shown unchanged, since no load follows that would put its own text
    // in their place.
    QCOMPARE(state.mediaIndexStatusText(), QStringLiteral("Keel fuzzy index updated!"));
    QVERIFY(!state.property("mediaIndexing").toBool());
    QVERIFY(!state.importInFlight());
    // A load started late would have left a sample by the end of this wait.
    QTest::qWait(200);
    QCOMPARE(countSamples("MediaIndex.Publish"), 0);
  }

  // A generation the core refuses leaves the library, its count and its
  // revision as they were, and says why.
  void aRefusedGenerationKeepsTheLibrary() {
    MediaIndexProbe state;
    state.addMediaFolderSource(media_.path());
    rebuildAndWait(state);
    // The load's own cache build reports last; its word must not land on
    // top of the refusal's.
    QTRY_COMPARE_WITH_TIMEOUT(state.statusText(), QStringLiteral("Common filename cache ready"), 20000);
    const quint64 revision = state.libraryRevision();
    const QString generation = state.indexer()->currentGenerationPath();
    // Only the track table is spoiled. The pointer to the generation is untouched, so the next
    // announcement tries to load exactly this one.
    QVERIFY(writeFile(QDir(generation).filePath("tracks.tsv"), "not\ta\ttrack table\n"));
    state.announceGeneration(QStringLiteral("Keel fuzzy index updated!"));
    // Checked without waiting: the loading text is set within the announcement, before the bad
    // table has been reported.
    QCOMPARE(state.mediaIndexStatusText(), QStringLiteral("Loading saved library cache..."));
    QTRY_VERIFY_WITH_TIMEOUT(!state.property("mediaIndexing").toBool(), 20000);
    QCOMPARE(state.mediaIndexStatusText(), QStringLiteral("Keel media index load failed: index track header is invalid"));
    QCOMPARE(state.statusText(), state.mediaIndexStatusText());
    // Core and property are both checked, because a half-done load could have emptied one and left
    // the other.
    QCOMPARE(zarn_core_song_count(state.core()), expectedTracks_);
    QCOMPARE(state.property("songCount").toInt(), expectedTracks_);
    QCOMPARE(state.libraryRevision(), revision);
    QCOMPARE(state.latestIndexJobResult().value("state").toString(), QStringLiteral("failed"));
    // The failed load still reports its time.
    QCOMPARE(countSamples("MediaIndex.Publish"), 2);
  }

  // A folder without songs gives an empty library, which is a success.
  void anEmptyFolderLoadsNoSongs() {
    QTemporaryDir empty;
    MediaIndexProbe state;
    state.addMediaFolderSource(empty.path());
    state.rebuildActiveMediaFolders(false);
    // The flag is already set when the rebuild call returns, so this wait cannot pass before the
    // work has begun.
    QTRY_VERIFY_WITH_TIMEOUT(!state.property("mediaIndexing").toBool(), 60000);
    QCOMPARE(state.mediaIndexStatusText(), kReadyPrefix + QStringLiteral("0 songs"));
    QCOMPARE(state.property("songCount").toInt(), 0);
    QCOMPARE(state.latestIndexJobResult().value("state").toString(), QStringLiteral("succeeded"));
  }

  // A rebuild asked to check the media afterwards starts the preflight once
  // the new library is in; an ordinary rebuild leaves it to the operator.
  void preflightAfterTheLoad_data() {
    QTest::addColumn<bool>("preflight");
    QTest::addRow("asked") << true;
    QTest::addRow("not asked") << false;
  }
  void preflightAfterTheLoad() {
    QFETCH(bool, preflight);
    MediaIndexProbe state;
    state.addMediaFolderSource(media_.path());
    // Started through the inner call, whose second argument asks for the preflight. The folder is
    // passed again because this call takes its roots directly.
    state.rebuild({media_.path()}, preflight);
    QTRY_COMPARE(state.property("toastMessage").toString(), QStringLiteral("Library rebuild started"));
    QTRY_VERIFY_WITH_TIMEOUT(state.mediaIndexStatusText().startsWith(kReadyPrefix), 60000);
    if (preflight) {
      // Any change from the unchecked text will do, whether the preflight is still running or
      // already finished.
      QTRY_VERIFY_WITH_TIMEOUT(state.property("mediaPreflightSummary").toString() !=
                                   QStringLiteral("Media files not checked"),
                               20000);
    } else {
      // That something does not start can only be shown by giving it time to do so.
      QTest::qWait(300);
      QVERIFY(!state.property("mediaPreflightInProgress").toBool());
      QCOMPARE(state.property("mediaPreflightSummary").toString(), QStringLiteral("Media files not checked"));
    }
    // The request does not outlive its load: the next one checks nothing.
    state.announceGeneration(QStringLiteral("Keel fuzzy index updated!"));
    QTRY_VERIFY_WITH_TIMEOUT(!state.property("mediaIndexing").toBool(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!state.property("mediaPreflightInProgress").toBool(), 20000);
    QTest::qWait(300);
    // The new load has put the summary back to unchecked even after a preflight, and nothing has
    // replaced it since.
    QCOMPARE(state.property("mediaPreflightSummary").toString(), QStringLiteral("Media files not checked"));
  }

  void startUpSettingsAreStoredOnlyOnChange() {
    MediaIndexProbe state;
    QSignalSpy changes(&state, &MediaIndexProbe::changed);
    state.setSkipStartupMediaIndex(true);
    state.setFullMediaRefreshAtStartup(true);
    // One signal for each setter, so both settings were off before and each call was a real
    // change.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(QSettings().value("library/skipStartupIndex").toBool(), true);
    QCOMPARE(QSettings().value("library/fullRefreshAtStartup").toBool(), true);
    state.setSkipStartupMediaIndex(true);
    // Setting the value it already has neither emits nor counts as a change.
    QCOMPARE(changes.count(), 2);
  }

  void progressText_data() {
    QTest::addColumn<bool>("indexing");
    QTest::addColumn<quint64>("processed");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("expected");
    QTest::addRow("counts") << true << quint64{5} << quint64{12} << QString()
                            << "Loading Keel index: 5 of 12 tracks";
    // Without a total there is nothing to count towards, so the scanning text is shown in place of
    // "5 of 0".
    QTest::addRow("no total") << true << quint64{5} << quint64{0} << QString()
                              << "Keel indexer scanning media folders...";
    // 13 of 12 would be nonsense on the screen, so counts past the total fall back to the scanning
    // text as well.
    QTest::addRow("past the total") << true << quint64{13} << quint64{12} << QString()
                                    << "Keel indexer scanning media folders...";
    // A status text wins over counts that are valid by themselves; with an empty status the same 5
    // and 12 give the counted text.
    QTest::addRow("indexer's own text") << true << quint64{5} << quint64{12} << "Building search index"
                                        << "Building search index";
    // Once indexing is over the counts no longer matter and the status is passed through as it is.
    QTest::addRow("not indexing") << false << quint64{5} << quint64{12} << "Library ready: 3 songs"
                                  << "Library ready: 3 songs";
  }

  void progressText() {
    QFETCH(bool, indexing);
    QFETCH(quint64, processed);
    QFETCH(quint64, total);
    QFETCH(QString, status);
    QFETCH(QString, expected);
    QCOMPARE(formatMediaIndexProgressText(indexing, processed, total, status), expected);
  }
};

// Provides the application object and event loop that the waits, timers and indexer process of
// these tests rely on.
QTEST_MAIN(MediaIndexFlowTest)
#include "tst_media_index_flow.moc"
