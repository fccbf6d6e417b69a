// The saved sessions the Sessions window lists, read from a tree of
// session history copies, archives and restore points; the archive list
// filled only by the latest listing; restore completions that are stale
// or refused; and the follow-up that ends a session import.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "operator_state_probe.h"
#include "recovery/event_recovery_document.h"
#include "recovery/recovery_rebuild.h"
#include "recovery/session_record_catalog.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

using namespace zarn::recovery;

namespace {

// Ids count up from 1 in list order, so {"Ann", "Bo"} become singers 1 and 2; importFollowUp's
// queued song refers to singer 1 this way. The profile name is the same in every document, which
// the catalogue checks depend on.
QJsonObject night(const QStringList& singers, const QString& sessionName = {}) {
  QJsonArray list;
  int id = 0;
  for (const QString& name : singers) list.append(QJsonObject{{"id", ++id}, {"name", name}});
  return {{"schemaVersion", 2},          {"singers", list},   {"queue", QJsonArray()},
          {"history", QJsonArray()},     {"current", QJsonObject()}, {"currentArchive", QJsonObject()},
          {"sessionName", sessionName},  {"profileName", "Friday Crew"}};
}

// Creates the parent folders first, because QFile::open does not. A short write counts as failure,
// while empty bytes succeed with 0 == 0 and leave an empty file.
bool writeFile(const QString& path, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeNight(const QString& folder, const QJsonObject& document) {
  return writeFile(folder + QStringLiteral("/event-recovery.json"), QJsonDocument(document).toJson());
}

// Lets a test call the state's completions directly with a generation and result of its choosing,
// so overtaken and refused jobs can be checked without having to time real ones.
class CompletionProbe : public OperatorStateProbe {
 public:
  using ZarnQtQuickOperatorState::ensureRotationEditAllowed;
  using ZarnQtQuickOperatorState::finishLegacySessionImport;
  using ZarnQtQuickOperatorState::restoreEventRecoveryDocument;
  qint32 archiveGeneration() const { return recoveryArchiveGeneration_; }
  QStringList archivePaths() const { return recoveryArchivePaths_; }
  void applyArchiveList(qint32 generation, const QVariantMap& result) { applyRecoveryArchiveList(generation, result); }
  quint64 restoreGeneration() const { return restoreGeneration_; }
  bool restoring() const { return restoringEvent_; }
  void setRestoring() { restoringEvent_ = true; }
  // The empty document and blank PreparedRecovery are enough here because every result the tests
  // pass in carries an error, so there is never a prepared event to apply.
  void finishPreparation(quint64 generation, const QVariantMap& result, std::function<void()> completion) {
    finishRecoveryPreparation(QJsonObject(), false, std::make_shared<PreparedRecovery>(), completion, generation,
                              result);
  }
  // Runs the event loop until no media job is pending, giving up after 10 s. It returns the
  // outcome instead of checking it, so that the caller's QVERIFY ends the test itself.
  bool quiet() { return QTest::qWaitFor([this] { return pendingMediaJobs() == 0; }, 10000); }
};

}  // namespace

class RecoveryJobCompletionsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dataRoot_;

  QString data(const QString& relative) const { return dataRoot_->filePath(relative); }

 private slots:
  // Qt Test runs this before each data row, so every row starts from an empty tree. Replacing the
  // pointer deletes the previous temporary folder, and the environment variables must then be
  // pointed at the new one before a state is built.
  void init() {
    dataRoot_ = std::make_unique<QTemporaryDir>();
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", dataRoot_->path().toUtf8());
    qputenv("ZARN_PORTABLE_SETTINGS_PATH", data("zarn.json").toUtf8());
    QSettings().clear();
    // Set after clear(), which would otherwise wipe it.
    QSettings().setValue(QStringLiteral("recovery/automaticallyLoadLastSession"), false);
  }

  // Each row builds the same whole tree and then checks one record in it, so a record is tested
  // among all the others that could hide or displace it.
  void catalogueOfATree_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("displayName");
    // The session has five singers but the preview names the first three. The archive of the same
    // name holds only "Other", so this preview also proves that the history copy is the one
    // listed.
    QTest::newRow("archive with a history copy") << "recovery-1-a" << "Session History" << true
                                                 << "Ann, Bo, Cy" << "Friday";
    // An event with no singers is still valid; it gets a placeholder preview and, having no
    // session name, an empty display name.
    QTest::newRow("nested history folder") << "recovery-2-b" << "Session History" << true
                                           << "No singer names recorded" << "";
    QTest::newRow("archive alone") << "recovery-3-c" << "Legacy recovery archive" << true << "Dee" << "";
    QTest::newRow("does not validate") << "recovery-4-d" << "Legacy recovery archive" << false
                                       << "This session record did not validate" << "";
    QTest::newRow("no snapshot") << "recovery-5-e" << "Legacy recovery archive" << false
                                 << "Could not open this session record" << "";
    QTest::newRow("oversized snapshot") << "recovery-6-f" << "Legacy recovery archive" << false
                                        << "Could not open this session record" << "";
    // A restore point without a session name shows its label alone, and a named one puts the label
    // in brackets after the name. Other records show just the session name, even when it is empty.
    QTest::newRow("weekly, unnamed") << "recovery-weekly-2026-12-21" << "Weekly restore point" << true << "Ann"
                                     << "Weekly restore point";
    QTest::newRow("daily, named") << "recovery-daily-2026-12-25" << "Daily restore point" << true << "Ann"
                                  << "Friday (Daily restore point)";
  }
  void catalogueOfATree() {
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(bool, valid);
    QFETCH(QString, preview);
    QFETCH(QString, displayName);
    const QJsonObject five = night({"Ann", "Bo", "Cy", "Dee", "Eve"}, "Friday");
    // Checks the builder itself first, so that a document the validator rejects is not mistaken
    // for a catalogue failure.
    QVERIFY(validateEventSnapshot(five));
    QVERIFY(writeNight(data("session-history/2026/12/recovery-1-a"), five));
    QVERIFY(writeNight(data("recovery-archives/recovery-1-a"), night({"Other"})));
    // A folder without a snapshot of its own: only the one inside it counts.
    QVERIFY(writeNight(data("session-history/2026/11/holder/recovery-2-b"), night({})));
    QVERIFY(writeNight(data("recovery-archives/recovery-3-c"), night({"Dee"})));
    QVERIFY(writeFile(data("recovery-archives/recovery-4-d/event-recovery.json"), "{\"singers\": 5"));
    QVERIFY(QDir().mkpath(data("recovery-archives/recovery-5-e")));
    QVERIFY(writeFile(data("recovery-archives/recovery-6-f/event-recovery.json"), QByteArray()));
    // One byte over the limit. The zero bytes would not parse either, but the expected preview is
    // "Could not open", not the "did not validate" of recovery-4-d, which shows that the size is
    // what refused it.
    QVERIFY(QFile::resize(data("recovery-archives/recovery-6-f/event-recovery.json"), kMaxEventSnapshotBytes + 1));
    // A plain file among the archive folders must not become a row.
    QVERIFY(writeFile(data("recovery-archives/recovery-7-file"), "not a folder"));
    QVERIFY(writeNight(data("restore-points/weekly/recovery-weekly-2026-12-21"), night({"Ann"})));
    QVERIFY(writeNight(data("restore-points/daily/recovery-daily-2026-12-25"), night({"Ann"}, "Friday")));
    // Restore points that do not count: a bad snapshot, and a name taken earlier.
    QVERIFY(writeFile(data("restore-points/monthly/recovery-monthly-2026-12-01/event-recovery.json"), "[]"));
    QVERIFY(writeNight(data("restore-points/monthly/recovery-3-c"), night({"Twin"})));

    const SessionRecordCatalog catalog = buildSessionRecordCatalog(
        data("session-history"), data("recovery-archives"), data("event-recovery.json"));
    QStringList names;
    for (const QVariant& row : catalog.rows) names << row.toMap().value("name").toString();
    // Two history records, archives 3 to 6, and the weekly and daily points make 8. Left out are
    // the archive copy of recovery-1-a, the holder folder, the plain file and both monthly points.
    QCOMPARE(names.size(), 8);
    QCOMPARE(catalog.paths.size(), 8);
    const qsizetype at = names.indexOf(name);
    QVERIFY2(at >= 0, qPrintable(names.join(", ")));
    const QVariantMap row = catalog.rows.at(at).toMap();
    // Rows and paths are parallel lists: the same index must lead to the same record in both.
    QCOMPARE(QFileInfo(catalog.paths.at(at)).fileName(), name);
    QCOMPARE(row.value("source").toString(), source);
    QCOMPARE(row.value("valid").toBool(), valid);
    QCOMPARE(row.value("preview").toString(), preview);
    QCOMPARE(row.value("coverage").toString(), QStringLiteral("Snapshot-only"));
    QCOMPARE(row.value("restorePoint").toBool(), source.endsWith(QLatin1String("restore point")));
    // Required of invalid records too, even recovery-5-e, whose folder has no snapshot file to
    // take a time from.
    QVERIFY(QDateTime::fromString(row.value("snapshotAt").toString(), Qt::ISODateWithMs).isValid());
    // A 12-hour clock whose hour may be a single digit, such as 2026-12-21 9:05 PM.
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d{1,2}:\\d\\d [AP]M$").match(row.value("date").toString()).hasMatch());
    // An invalid record must leave these keys out altogether, not carry them empty. The singer
    // count reads as 0 whether it is absent or zero.
    if (!valid) {
      for (const char* key : {"profileId", "profileName", "startedAt", "displayName", "searchIndex"})
        QVERIFY2(!row.contains(QLatin1String(key)), key);
      QCOMPARE(row.value("singers").toInt(), 0);
      return;
    }
    QCOMPARE(row.value("displayName").toString(), displayName);
    QCOMPARE(row.value("profileName").toString(), QStringLiteral("Friday Crew"));
    // The documents name a profile but give no id, and the row then reports "default".
    QCOMPARE(row.value("profileId").toString(), QStringLiteral("default"));
    QVERIFY(row.value("searchIndex").toString().startsWith(QStringLiteral("Friday Crew")));
    // The preview stops at Cy, yet the count covers all five singers and the search index still
    // finds Eve.
    if (name == QLatin1String("recovery-1-a")) {
      QCOMPARE(row.value("singers").toInt(), 5);
      QVERIFY(row.value("searchIndex").toString().contains(QStringLiteral("Eve")));
    }
  }

  // Saved partner entries against the old-to-new singer ids of a restore.
  void partnerLists_data() {
    QTest::addColumn<QByteArray>("partners");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QString>("guest");
    // The test maps saved singer 4 to 40 and 7 to 70.
    QTest::newRow("restored singers") << QByteArray(R"([{"singerId":4,"singer":"Ann"},{"singerId":7,"singer":"Bo"}])")
                                      << QList<int>{40, 70} << QString();
    // Singer 9 is not in the map, so it becomes 0 and keeps its place in the list; dropping it
    // would give {40} instead of {0, 40}.
    QTest::newRow("a singer not restored") << QByteArray(R"([{"singerId":9,"singer":"Gone"},{"singerId":4}])")
                                           << QList<int>{0, 40} << QString();
    // An id of -1 marks a guest, who adds nothing to the ids. There is room for one guest name,
    // and the last one in the list wins.
    QTest::newRow("two guests: the second") << QByteArray(R"([{"singerId":-1,"singer":"Guest one"},{"singerId":4},{"singerId":-1,"singer":"Guest two"}])")
                                            << QList<int>{40} << QStringLiteral("Guest two");
    QTest::newRow("not a list") << QByteArray(R"({"singerId":4})") << QList<int>{} << QString();
  }
  void partnerLists() {
    QFETCH(QByteArray, partners);
    QFETCH(QList<int>, ids);
    QFETCH(QString, guest);
    const QJsonDocument document = QJsonDocument::fromJson(partners);
    // Hands over a bare object as it is, so the decoder meets a value that is not an array and has
    // to return an empty list.
    const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    const PartnerList decoded = decodePartnerList(value, {{4, 40}, {7, 70}});
    QCOMPARE(QList<int>(decoded.ids.begin(), decoded.ids.end()), ids);
    QCOMPARE(decoded.guestName, guest);
  }

  // Only the latest listing fills the rows; a refused one leaves them empty.
  void archiveListCompletions_data() {
    QTest::addColumn<int>("generationOffset");
    QTest::addColumn<QVariantMap>("result");
    QTest::addColumn<int>("rows");
    const QVariantMap one{{"rows", QVariantList{QVariantMap{{"name", "x"}}}}, {"paths", QStringList{"/x"}}};
    QTest::newRow("current") << 0 << one << 1;
    QTest::newRow("overtaken") << -1 << one << 0;
    QTest::newRow("refused") << 0 << QVariantMap{{"error", "Media work queue is full"}, {"cancelled", false}} << 0;
    // One row with no path. Lists of different lengths are dropped together, since a row's index
    // must also be valid in the paths.
    QTest::newRow("lists apart") << 0 << QVariantMap{{"rows", one.value("rows")}, {"paths", QStringList()}} << 0;
  }
  void archiveListCompletions() {
    QFETCH(int, generationOffset);
    QFETCH(QVariantMap, result);
    QFETCH(int, rows);
    CompletionProbe state;
    // Lets the listing the state starts by itself finish, so that the refresh below is the latest
    // one.
    QVERIFY(state.quiet());
    state.refreshRecoveryArchives();
    QVERIFY(state.recoveryArchiveRows().isEmpty());
    // An offset of -1 stands for a listing begun before the latest refresh.
    state.applyArchiveList(state.archiveGeneration() + generationOffset, result);
    QCOMPARE(state.recoveryArchiveRows().size(), rows);
    QCOMPARE(state.archivePaths().size(), rows);
  }

  void twoQuickRefreshesApplyTheSecond() {
    QVERIFY(writeNight(data("recovery-archives/recovery-1-a"), night({"Ann"})));
    CompletionProbe state;
    QVERIFY(state.quiet());
    QCOMPARE(state.recoveryArchiveRows().size(), 1);
    state.refreshRecoveryArchives();
    // Written between the two refreshes, so the first listing may miss it while the second must
    // see it. Two rows are certain only if the second result is the one that stays.
    QVERIFY(writeNight(data("recovery-archives/recovery-2-b"), night({"Bo"})));
    state.refreshRecoveryArchives();
    QVERIFY(state.recoveryArchiveRows().isEmpty());
    QVERIFY(state.quiet());
    QCOMPARE(state.recoveryArchiveRows().size(), 2);
    QCOMPARE(state.archivePaths().size(), 2);
  }

  // A restore's completion changes nothing once a later restore owns the
  // state; a failed one shows its error and leaves the live event.
  void restoreCompletions_data() {
    QTest::addColumn<int>("generationOffset");
    QTest::addColumn<QVariantMap>("result");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("restoring");
    // The empty status means "unchanged". The restoring flag stays set because it now belongs to
    // the later restore, which an overtaken completion must not end.
    QTest::newRow("overtaken error") << -1 << QVariantMap{{"error", "Saved session is corrupt"}} << QString() << true;
    QTest::newRow("error") << 0 << QVariantMap{{"error", "Saved session is corrupt"}}
                           << QStringLiteral("Saved session is corrupt") << false;
    QTest::newRow("refused") << 0 << QVariantMap{{"error", "Media work queue is full"}, {"cancelled", false}}
                             << QStringLiteral("Media work queue is full") << false;
  }
  void restoreCompletions() {
    QFETCH(int, generationOffset);
    QFETCH(QVariantMap, result);
    QFETCH(QString, status);
    QFETCH(bool, restoring);
    CompletionProbe state;
    QVERIFY(zarn_core_add_singer(state.core(), "Ann") > 0);
    // Set by hand, as if a restore were under way, so the test can see whether the completion
    // clears it.
    state.setRestoring();
    const QString before = state.status();
    bool followed = false;
    // The generation is unsigned, so an offset of -1 wraps when it is 0 and gives the largest
    // quint64. That still differs from the current generation, which is all an overtaken
    // completion needs.
    state.finishPreparation(state.restoreGeneration() + generationOffset, result, [&followed] { followed = true; });
    QCOMPARE(state.status(), status.isEmpty() ? before : status);
    if (!status.isEmpty()) QCOMPARE(state.recoveryStatus(), status);
    QCOMPARE(state.restoring(), restoring);
    QVERIFY(!followed);
    // Ann was added before the completion ran, so a count of 1 shows that the live event was
    // neither cleared nor replaced.
    QCOMPARE(zarn_core_singer_count(state.core()), 1);
  }

  // The follow-up of an import runs only for a restore that lands.
  void importFollowUp_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("restored") << "restored";
    QTest::newRow("overtaken by an edit") << "overtaken";
    QTest::newRow("document fails") << "fails";
  }
  void importFollowUp() {
    QFETCH(QString, how);
    QVERIFY(writeNight(data("recovery-archives/recovery-1-a"), night({"Earlier"})));
    CompletionProbe state;
    QVERIFY(state.quiet());
    QJsonObject document = night({"Ann", "Bo"});
    if (how == QLatin1String("fails")) {
      // A queued song that is nowhere to be found.
      document.insert("queue", QJsonArray{QJsonObject{{"singerId", 1}, {"path", "/nowhere/Gone.mp3"}, {"title", "Gone"},
                                                      {"artist", "Nobody"}}});
    }
    // True means only that the restore has begun: the "fails" row passes this check too, and its
    // missing song stops the restore later. The follow-up holds state by reference, so the waits
    // below must finish while state is in scope.
    QVERIFY(state.restoreEventRecoveryDocument(document, false, [&state] { state.finishLegacySessionImport(); }, false));
    // Allowing an edit while the restore is still being prepared is what overtakes it.
    if (how == QLatin1String("overtaken")) QVERIFY(state.ensureRotationEditAllowed());
    QVERIFY(state.quiet());
    // The job count can touch zero before a follow-up has queued its own work, so the test lets
    // the event loop run a little longer and then waits again.
    QTest::qWait(100);
    QVERIFY(state.quiet());
    const QString imported = QStringLiteral("Imported legacy native session; previous session archived");
    if (how != QLatin1String("restored")) {
      // Checks only that the success message is absent, as the two unsuccessful rows need not end
      // with the same status.
      QVERIFY(state.status() != imported);
      return;
    }
    QCOMPARE(state.status(), imported);
    QCOMPARE(zarn_core_singer_count(state.core()), 2);
    // The restored event must also have reached the disk, with both singers in the saved file.
    QFile file(data("event-recovery.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value("singers").toArray().size(), 2);
    QStringList listed;
    for (const QVariant& row : state.recoveryArchiveRows()) listed << row.toMap().value("name").toString();
    // The archive written before the state was built must still be listed after the import; other
    // entries are allowed beside it.
    QVERIFY2(listed.contains(QStringLiteral("recovery-1-a")), qPrintable(listed.join(", ")));
  }
};

QTEST_MAIN(RecoveryJobCompletionsTest)
#include "tst_recovery_job_completions.moc"
