// The operator state's own small jobs: the storage figures of the media
// drive against df, the saved statistics snapshots as their loader hands
// them over, and media location answers that change nothing announcing
// nothing.
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "operator_state_probe.h"

namespace {

// The using declarations make base members public, so a test can hand an answer straight to the
// state instead of waiting for a real job to produce it.
class HousekeepingProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  using ZarnQtQuickOperatorState::applyStatisticsSnapshots;
  using ZarnQtQuickOperatorState::finishMediaLocationCheck;
  using ZarnQtQuickOperatorState::requestHardwareDiagnostics;
  // Writes the field directly, so the call itself announces nothing and starts no check; a test
  // can swap folders while a job is still pending.
  void setFolder(const QString& folder) { mediaFolder_ = folder; }
  QVariantMap storage() const { return storageDiagnostics_; }
  void clearStorage() { storageDiagnostics_.clear(); }
  QVariantList snapshots() const { return statisticsSnapshots_; }
  bool locationCheckPending() const { return mediaLocationCheckPending_; }
  // Processes events for up to ten seconds until no media job is pending. A timeout gives false,
  // so callers wrap it in QVERIFY.
  bool quiet() { return QTest::qWaitFor([this] { return pendingMediaJobs() == 0; }, 10000); }
};

// df's 1-byte blocks of the file system holding `path`: total and available.
bool dfFigures(const QString& path, qint64& total, qint64& available) {
  QProcess df;
  df.start(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=size,avail"), path});
  // waitForFinished() is also false when df could not be started, so that case ends here too.
  if (!df.waitForFinished(10000) || df.exitCode() != 0) return false;
  // Trimming drops the final newline; without it the split would give a third, empty line and the
  // size check would fail.
  const QList<QByteArray> lines = df.readAllStandardOutput().trimmed().split('\n');
  if (lines.size() != 2) return false;
  // df pads its columns, so a row such as "  1000   400" is reduced to "1000 400" before it is
  // split into two fields.
  const QList<QByteArray> fields = lines.at(1).simplified().split(' ');
  if (fields.size() != 2) return false;
  bool totalOk = false;
  bool availableOk = false;
  total = fields.at(0).toLongLong(&totalOk);
  available = fields.at(1).toLongLong(&availableOk);
  return totalOk && availableOk;
}

}  // namespace

class HousekeepingJobsTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void initTestCase() { QVERIFY(home_.prepare()); }
  // Called again before each data row; if the preparation fails, Qt Test does not run that row.
  void init() { QVERIFY(home_.prepare()); }

  void storageMatchesDf_data() {
    QTest::addColumn<bool>("mediaFolderChosen");
    QTest::newRow("media folder") << true;
    QTest::newRow("no media folder: the data folder") << false;
  }
  void storageMatchesDf() {
    QFETCH(bool, mediaFolderChosen);
    if (QStandardPaths::findExecutable(QStringLiteral("df")).isEmpty()) QSKIP("df is needed");
    QTemporaryDir media;
    HousekeepingProbe state;
    // A job left over from construction would spoil the pending count of 1 and the signal count
    // checked below.
    QVERIFY(state.quiet());
    const QString path =
        mediaFolderChosen ? media.path() : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Without a chosen folder the data folder may not exist yet, and df fails on a missing path.
    // mkpath() also succeeds for a folder that is already there.
    QVERIFY(QDir().mkpath(path));
    state.setFolder(mediaFolderChosen ? media.path() : QString());
    state.clearStorage();
    QSignalSpy diagnostics(&state, &HousekeepingProbe::diagnosticsChanged);
    state.requestHardwareDiagnostics();
    // One job at a time.
    state.requestHardwareDiagnostics();
    // Both requests came before the event loop ran again, so a count of 1 shows that the second
    // one queued nothing.
    QCOMPARE(state.pendingMediaJobs(), 1);
    QVERIFY(state.quiet());
    QCOMPARE(diagnostics.count(), 1);
    const QVariantMap storage = state.storage();
    qint64 total = 0;
    qint64 available = 0;
    // df is asked after the state has answered. The total must match to the byte, while the free
    // space may differ by less than 256 MiB.
    QVERIFY(dfFigures(path, total, available));
    QCOMPARE(storage.value("path").toString(), path);
    QVERIFY(storage.value("valid").toBool());
    QCOMPARE(storage.value("total").toLongLong(), total);
    // Other programs write to the same disk between the two reads.
    QVERIFY2(std::abs(storage.value("available").toLongLong() - available) < 256LL * 1024 * 1024,
             qPrintable(QStringLiteral("%1 against %2").arg(storage.value("available").toLongLong()).arg(available)));
  }

  void storageOfAFormerFolderIsDropped() {
    QTemporaryDir first;
    QTemporaryDir second;
    HousekeepingProbe state;
    QVERIFY(state.quiet());
    state.clearStorage();
    state.setFolder(first.path());
    state.requestHardwareDiagnostics();
    // No events are processed between the request and this switch, so the answer for the first
    // folder arrives when the second is already set.
    state.setFolder(second.path());
    QVERIFY(state.quiet());
    // The map was emptied beforehand, so it stays empty only if the late answer is not stored.
    QVERIFY(state.storage().isEmpty());
    // A dropped answer must still end its job; otherwise the limit of one job at a time would
    // swallow this request.
    state.requestHardwareDiagnostics();
    QVERIFY(state.quiet());
    QCOMPARE(state.storage().value("path").toString(), second.path());
  }

  void statisticsSnapshotsLoad_data() {
    QTest::addColumn<QVariantMap>("result");
    QTest::addColumn<int>("snapshots");
    QTest::addColumn<int>("rows");
    const QVariantList rows{QVariantMap{{"plays", 3}}, QVariantMap{{"plays", 1}}};
    QTest::newRow("two snapshots") << QVariantMap{{"snapshots", QByteArray(R"([{"historyCount":3},{"historyCount":1}])")},
                                                  {"rows", rows}}
                                   << 2 << 2;
    QTest::newRow("not an array") << QVariantMap{{"snapshots", QByteArray(R"({"historyCount":3})")}} << 0 << 0;
    QTest::newRow("not JSON") << QVariantMap{{"snapshots", QByteArray("[{")}} << 0 << 0;
    // A refused job carries an error and no "snapshots" key, and it has to end like unreadable
    // data: with empty lists.
    QTest::newRow("refused") << QVariantMap{{"error", "Media work queue is full"}, {"cancelled", false}} << 0 << 0;
  }
  void statisticsSnapshotsLoad() {
    QFETCH(QVariantMap, result);
    QFETCH(int, snapshots);
    QFETCH(int, rows);
    HousekeepingProbe state;
    QVERIFY(state.quiet());
    // Seeds one snapshot and one row. A row expecting 0 therefore proves that the old lists were
    // cleared, not merely that nothing was loaded.
    state.applyStatisticsSnapshots({{"snapshots", QByteArray(R"([{"historyCount":9}])")}, {"rows", QVariantList{1}}});
    QSignalSpy changed(&state, &HousekeepingProbe::changed);
    state.applyStatisticsSnapshots(result);
    QCOMPARE(state.snapshots().size(), snapshots);
    QCOMPARE(state.property("statisticsSnapshotRows").toList().size(), rows);
    // The spy was made after the seeding, so this counts the second call alone: one announcement,
    // whether the data was usable or not.
    QCOMPARE(changed.count(), 1);
  }

  // The same answer twice announces once; an answer for a folder that is
  // no longer the primary one starts a check of the new folder instead.
  void mediaLocationAnswers_data() {
    QTest::addColumn<bool>("forCurrentFolder");
    QTest::addColumn<bool>("available");
    QTest::addColumn<int>("announcements");
    QTest::addColumn<bool>("checkStarted");
    QTest::newRow("reachable twice") << true << true << 1 << false;
    QTest::newRow("unreachable twice") << true << false << 1 << false;
    QTest::newRow("stale answer") << false << true << 0 << true;
  }
  void mediaLocationAnswers() {
    QFETCH(bool, forCurrentFolder);
    QFETCH(bool, available);
    QFETCH(int, announcements);
    QFETCH(bool, checkStarted);
    QTemporaryDir folder;
    HousekeepingProbe state;
    QVERIFY(state.quiet());
    // Known as the opposite first, so the first answer is a change.
    state.finishMediaLocationCheck(QString(), {{"available", !available}});
    state.setFolder(folder.path());
    // The fixed path differs from the temporary folder, which makes the answer stale.
    const QString answered = forCurrentFolder ? folder.path() : QStringLiteral("/srv/Former");
    QSignalSpy changed(&state, &HousekeepingProbe::changed);
    state.finishMediaLocationCheck(answered, {{"available", available}});
    state.finishMediaLocationCheck(answered, {{"available", available}});
    QCOMPARE(changed.count(), announcements);
    // Read before events are processed again, because quiet() would let a started check finish and
    // clear the pending flag.
    QCOMPARE(state.locationCheckPending(), checkStarted);
    if (forCurrentFolder) QCOMPARE(state.property("mediaFolderAvailable").toBool(), available);
    // The stale row has started a check of the temporary folder; let it end before the state and
    // the folder are destroyed.
    QVERIFY(state.quiet());
  }
};

QTEST_MAIN(HousekeepingJobsTest)
#include "tst_housekeeping_jobs.moc"
