// The event recovery document and its writer over a real core: what a save
// leaves on disk (backup rotation, newer-schema protection, restore points,
// coalescing), the validity rules, and names longer than a document holds.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <mutex>

#include "recovery/event_document_writer.h"
#include "recovery/event_recovery_document.h"
#include "recovery/recovery_archive.h"
#include "recovery/recovery_files.h"
#include "recovery/restore_points.h"
#include "recovery/zarn_recovery_writer.h"
#include "zarn/core.h"
#include "zarn/rotation.h"
#include "zarn/snapshot.h"

using namespace zarn::recovery;

namespace {

// Drives the recovery writer, the document builder and validator, the restore points and the
// archives against real files in temporary folders. The writer tests capture a snapshot from a
// core, submit it, and wait for the last result before they look at the disk, because submitting
// does not itself hand back the outcome. Byte comparisons of primary and backup then show what was
// rotated, kept or refused. Each test has its own folder, so locks and files from one cannot reach
// another.
QJsonObject baseDocument() {
  return QJsonObject{{QStringLiteral("schemaVersion"), 2}, {QStringLiteral("mediaFolder"), QString()},
                     {QStringLiteral("currentArchive"), QJsonObject()}};
}

// Called anew for each changed event, so singers added since the last submission are in the
// snapshot. The base supplies the schema version, which one test overrides to get a document
// refused.
EventInput inputFrom(zarn_core* core) {
  EventInput input;
  input.snapshot = shareEventSnapshot(zarn_core_capture_event_snapshot(core));
  input.base = baseDocument();
  return input;
}

QJsonObject readDocument(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// A failed check returns from this helper only; the test is marked as failed but runs on. The file
// is closed on return, so callers can read the bytes at once.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Frees the core at the end of the scope, also when a failed check leaves the test early. Do not
// copy it: both copies would free the same core.
struct Core {
  zarn_core* core = zarn_core_create();
  ~Core() { zarn_core_free(core); }
};

// Starting point for the rule rows. Singer 7 owns the one queue entry, singer 8 is there to serve
// as a partner, and the path ends in .zip so that archive members can be attached.
QJsonObject validDocument() {
  return QJsonObject{
      {QStringLiteral("schemaVersion"), 2},
      {QStringLiteral("singers"), QJsonArray{QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("Ann")}},
                                             QJsonObject{{QStringLiteral("id"), 8}, {QStringLiteral("name"), QStringLiteral("Bo")}}}},
      {QStringLiteral("queue"), QJsonArray{QJsonObject{{QStringLiteral("singerId"), 7},
                                                       {QStringLiteral("path"), QStringLiteral("/m/a.zip")}}}},
      {QStringLiteral("history"), QJsonArray()},
      {QStringLiteral("current"), QJsonObject()}};
}

// Qt hands out copies of JSON values, so the changed entry goes back into the array and the array
// back into the document. The document is taken by value, which leaves the caller's own unchanged.
QJsonObject withQueueKey(QJsonObject document, const QString& key, const QJsonValue& value) {
  QJsonArray queue = document.value(QStringLiteral("queue")).toArray();
  QJsonObject entry = queue.at(0).toObject();
  entry.insert(key, value);
  queue[0] = entry;
  document.insert(QStringLiteral("queue"), queue);
  return document;
}

// The crc is a JSON value and not an integer, so that rows can pass numbers that are too large or
// fractional.
QJsonObject members(const QJsonValue& crc = 1, const QString& name = QStringLiteral("a.mp3")) {
  return QJsonObject{
      {QStringLiteral("audio"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("crc32"), crc}, {QStringLiteral("bytes"), 10}}},
      {QStringLiteral("graphics"), QJsonObject{{QStringLiteral("name"), QStringLiteral("a.cdg")}, {QStringLiteral("crc32"), 2}, {QStringLiteral("bytes"), 20}}}};
}

// The names are the same for all partners; the rows vary just the ids and their order.
QJsonArray partners(std::initializer_list<int> ids) {
  QJsonArray list;
  for (int id : ids) list.append(QJsonObject{{QStringLiteral("singerId"), id}, {QStringLiteral("singer"), QStringLiteral("P")}});
  return list;
}

}  // namespace

class RecoveryWriterTest : public QObject {
  Q_OBJECT

 private slots:
  void validityRules_data() {
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<bool>("valid");
    const QJsonObject good = validDocument();
    // Singers, queue, history and current may all be missing: a document with the schema version
    // alone is a valid empty event.
    QTest::addRow("empty event") << QJsonObject{{QStringLiteral("schemaVersion"), 2}} << true;
    QTest::addRow("good") << good << true;
    QJsonObject newer = good;
    newer.insert(QStringLiteral("schemaVersion"), 3);
    QTest::addRow("schema 3") << newer << false;
    QJsonObject twins = good;
    twins.insert(QStringLiteral("singers"), QJsonArray{QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("A")}},
                                                      QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("B")}}});
    QTest::addRow("two singers of id 7") << twins << false;
    // Partner id -1 stands for a guest. It is accepted after singer 8 but refused before him, so
    // the order within the list matters, not just the ids.
    QTest::addRow("guest partner last") << withQueueKey(good, QStringLiteral("partners"), partners({8, -1})) << true;
    QTest::addRow("guest partner first") << withQueueKey(good, QStringLiteral("partners"), partners({-1, 8})) << false;
    // Unlike -1, an id of 0 is refused: it names neither a guest nor one of the singers 7 and 8.
    QTest::addRow("queue partner id 0") << withQueueKey(good, QStringLiteral("partners"), partners({0})) << false;
    QTest::addRow("members on zip") << withQueueKey(good, QStringLiteral("archiveMembers"), members()) << true;
    // 4294967296 is 2 to the power of 32, one more than a 32-bit checksum can hold. It is passed
    // as a double because it does not fit an int.
    QTest::addRow("members crc too big") << withQueueKey(good, QStringLiteral("archiveMembers"), members(4294967296.0)) << false;
    QTest::addRow("members crc fractional") << withQueueKey(good, QStringLiteral("archiveMembers"), members(1.5)) << false;
    // Three characters with a leading space pass and four are refused. "A-B" also has three, so it
    // is the hyphen that rules it out and not the length.
    QTest::addRow("provider with space") << withQueueKey(good, QStringLiteral("ruzazidProvider"), QStringLiteral(" AB")) << true;
    QTest::addRow("provider of four") << withQueueKey(good, QStringLiteral("ruzazidProvider"), QStringLiteral("ABCD")) << false;
    QTest::addRow("provider hyphen") << withQueueKey(good, QStringLiteral("ruzazidProvider"), QStringLiteral("A-B")) << false;
    // The members are the same ones accepted on the queue entry above. What makes this invalid is
    // an archive for a current song when the document has no current song.
    QJsonObject orphanArchive{{QStringLiteral("schemaVersion"), 2},
                              {QStringLiteral("currentArchive"),
                               QJsonObject{{QStringLiteral("path"), QStringLiteral("/m/a.zip")}, {QStringLiteral("members"), members()}}}};
    QTest::addRow("archive without current") << orphanArchive << false;
  }

  void validityRules() {
    QFETCH(QJsonObject, document);
    QFETCH(bool, valid);
    QCOMPARE(validateEventSnapshot(document), valid);
  }

  void longNamesAreCutOnCharacterBoundaries() {
    Core core;
    // 600 two-byte characters: 1200 bytes, within the core's limit.
    const QString name = QString(600, QChar(0x00E9));
    QVERIFY(zarn_core_add_singer(core.core, name.toUtf8().constData()) > 0);
    const QJsonObject document = buildEventDocument(inputFrom(core.core));
    const QString saved = document.value(QStringLiteral("singers")).toArray().at(0).toObject().value(QStringLiteral("name")).toString();
    // The limit is 512 characters, not bytes: 600 are cut to 512, which take 1024 bytes in UTF-8.
    // A cut at 512 bytes would have left 256.
    QCOMPARE(saved, QString(512, QChar(0x00E9)));
    QVERIFY(validateEventSnapshot(document));
  }

  void writesRotateBackupAndTakeRestorePoints() {
    QTemporaryDir root;
    const QString primary = root.filePath(QStringLiteral("event-recovery.json"));
    const QString backup = root.filePath(QStringLiteral("event-recovery.backup.json"));
    Core core;
    // The mutex and the list are declared before the writer and so outlive it, including callbacks
    // made while it is being destroyed.
    std::mutex mutex;
    QList<ZarnRecoveryWriter::Result> results;
    ZarnRecoveryWriter writer(primary, backup, [&](const ZarnRecoveryWriter::Result& result) {
      std::lock_guard<std::mutex> guard(mutex);
      results.append(result);
    });
    QVERIFY(writer.ownsEventLock());

    // An empty event is written, to both files, and takes no restore point.
    QCOMPARE(writer.submitEvent(inputFrom(core.core), true), 1u);
    QVERIFY(writer.waitForLastResult().ok);
    // With no earlier primary to rotate, the first save fills both files with the same bytes.
    QCOMPARE(readRecoveryFile(primary), readRecoveryFile(backup));
    QVERIFY(!QDir(restorePointsFolder(primary)).exists());

    zarn_core_add_singer(core.core, "Ann");
    // Must be read before the next submission replaces the primary; these bytes are what the
    // backup has to hold afterwards.
    const QByteArray first = readRecoveryFile(primary);
    writer.submitEvent(inputFrom(core.core), false);
    // The files may be read only after this wait, since the save may still be under way when
    // submitEvent returns.
    const ZarnRecoveryWriter::Result second = writer.waitForLastResult();
    QVERIFY2(second.ok, qPrintable(second.message));
    QCOMPARE(second.singers, 1);
    QCOMPARE(readRecoveryFile(backup), first);
    QCOMPARE(readDocument(primary).value(QStringLiteral("singers")).toArray().size(), 1);
    int count = 0;
    // The function returns the first element of an array and sets count to its length.
    const RestorePeriod* periods = restorePeriods(count);
    for (int i = 0; i < count; ++i) {
      // A point lies under its period's folder, in a subfolder named after the date, for example
      // daily/recovery-daily-2026-03-02/event-recovery.json.
      const QString point = QDir(restorePointsFolder(primary))
                                .filePath(QStringLiteral("%1/%2/event-recovery.json")
                                              .arg(QLatin1String(periods[i].folder),
                                                   restorePointName(periods[i], QDate::currentDate())));
      // This is the first save with a singer, so each period takes its point from it, and the
      // point holds the new primary rather than the rotated one.
      QCOMPARE(readRecoveryFile(point), readRecoveryFile(primary));
    }
  }

  void newerSchemaIsNeverOverwritten() {
    QTemporaryDir root;
    const QString primary = root.filePath(QStringLiteral("event-recovery.json"));
    const QByteArray newer = R"({"schemaVersion":3,"singers":[]})";
    // Put in place before the writer exists, as if a newer program had saved here earlier.
    writeFile(primary, newer);
    Core core;
    ZarnRecoveryWriter writer(primary, root.filePath(QStringLiteral("event-recovery.backup.json")), {});
    writer.submitEvent(inputFrom(core.core), true);
    const ZarnRecoveryWriter::Result result = writer.waitForLastResult();
    QVERIFY(!result.ok);
    // This flag tells a saved event that must not be touched apart from an ordinary failed save.
    QVERIFY(result.protectedEvent);
    QCOMPARE(result.message, QStringLiteral("Saved event uses a newer recovery schema and is protected"));
    QCOMPARE(readRecoveryFile(primary), newer);
    // A refusal leaves nothing behind: the primary keeps its bytes, and neither a backup nor a
    // temporary appears.
    QVERIFY(!QFile::exists(root.filePath(QStringLiteral("event-recovery.backup.json"))));
    QVERIFY(!QFile::exists(primary + QStringLiteral(".tmp")));
  }

  // The primary's temporary is written while the document is encoded: a
  // save refused after that leaves the saved night and no temporary, and
  // one whose temporary is blocked says why.
  void refusedSaveLeavesSavedNightAndNoTemporary() {
    QTemporaryDir root;
    const QString primary = root.filePath(QStringLiteral("event-recovery.json"));
    const QString backup = root.filePath(QStringLiteral("event-recovery.backup.json"));
    Core core;
    zarn_core_add_singer(core.core, "Ann");
    ZarnRecoveryWriter writer(primary, backup, {});
    writer.submitEvent(inputFrom(core.core), true);
    QVERIFY(writer.waitForLastResult().ok);
    const QByteArray saved = readRecoveryFile(primary);
    zarn_core_add_singer(core.core, "Bo");

    EventInput newer = inputFrom(core.core);
    // Here the new document carries schema 3, not the file on disk. It fails validation, so the
    // message differs from the one for a protected event.
    newer.base.insert(QStringLiteral("schemaVersion"), 3);
    writer.submitEvent(newer, true);
    ZarnRecoveryWriter::Result result = writer.waitForLastResult();
    QVERIFY(!result.ok);
    QCOMPARE(result.message, QStringLiteral("Event recovery snapshot did not validate"));
    QCOMPARE(readRecoveryFile(primary), saved);
    QVERIFY(!QFileInfo::exists(primary + QStringLiteral(".tmp")));

    // A folder at the temporary's path cannot be opened as a file, and the subfolder inside keeps
    // a plain remove from clearing it away.
    QVERIFY(QDir().mkpath(primary + QStringLiteral(".tmp/inside")));
    writer.submitEvent(inputFrom(core.core), true);
    result = writer.waitForLastResult();
    QVERIFY(!result.ok);
    QVERIFY(!result.message.isEmpty());
    QCOMPARE(readRecoveryFile(primary), saved);
    // The blocking folder must survive too: the writer may not delete a tree it did not create.
    QVERIFY(QFileInfo(primary + QStringLiteral(".tmp/inside")).isDir());

    QVERIFY(QDir(primary + QStringLiteral(".tmp")).removeRecursively());
    // The same writer has to work again once the obstacle is gone; an earlier failure must not
    // stick to it.
    writer.submitEvent(inputFrom(core.core), true);
    result = writer.waitForLastResult();
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(readDocument(primary).value(QStringLiteral("singers")).toArray().size(), 2);
    // The two refused saves rotated nothing, so the backup gets the night with Ann alone, which
    // was still the primary.
    QCOMPARE(readRecoveryFile(backup), saved);
    QVERIFY(!QFileInfo::exists(primary + QStringLiteral(".tmp")));
  }

  // The writer skips rereading the primary it wrote itself; a file put
  // there since by another hand is read and judged again.
  void primaryChangedBetweenWritesIsJudgedAgain() {
    QTemporaryDir root;
    const QString primary = root.filePath(QStringLiteral("event-recovery.json"));
    const QString backup = root.filePath(QStringLiteral("event-recovery.backup.json"));
    Core core;
    zarn_core_add_singer(core.core, "Ann");
    ZarnRecoveryWriter writer(primary, backup, {});
    writer.submitEvent(inputFrom(core.core), true);
    QVERIFY(writer.waitForLastResult().ok);
    const QByteArray first = readRecoveryFile(primary);
    // The second save meets a primary this writer has just written, and rotation must still move
    // exactly those bytes to the backup.
    writer.submitEvent(inputFrom(core.core), true);
    QVERIFY(writer.waitForLastResult().ok);
    QCOMPARE(readRecoveryFile(backup), first);

    const QByteArray newer = R"({"schemaVersion":3,"singers":[]})";
    // Replaces the primary behind the writer's back. If it relied on what it remembers of its own
    // save, it would overwrite a newer event.
    writeFile(primary, newer);
    writer.submitEvent(inputFrom(core.core), true);
    const ZarnRecoveryWriter::Result result = writer.waitForLastResult();
    QVERIFY(!result.ok);
    QVERIFY(result.protectedEvent);
    QCOMPARE(readRecoveryFile(primary), newer);
    QVERIFY(!QFile::exists(primary + QStringLiteral(".tmp")));
  }

  void badPrimaryKeepsGoodBackup() {
    QTemporaryDir root;
    const QString primary = root.filePath(QStringLiteral("event-recovery.json"));
    const QString backup = root.filePath(QStringLiteral("event-recovery.backup.json"));
    const QByteArray good = QJsonDocument(validDocument()).toJson(QJsonDocument::Compact);
    // The array and the outer object are never closed, so this does not parse as JSON at all.
    writeFile(primary, "{\"schemaVersion\":2,\"singers\":[{\"id\":0}");
    writeFile(backup, good);
    Core core;
    ZarnRecoveryWriter writer(primary, backup, {});
    writer.submitEvent(inputFrom(core.core), true);
    QVERIFY(writer.waitForLastResult().ok);
    // The unreadable primary is replaced but not rotated. Rotating it would have destroyed the one
    // good copy left.
    QCOMPARE(readRecoveryFile(backup), good);
    QVERIFY(validateEventSnapshot(readDocument(primary)));
  }

  void secondWriterIsLockedOut() {
    QTemporaryDir root;
    const QString primary = root.filePath(QStringLiteral("event-recovery.json"));
    // Both writers live until the end of the test, so the first still holds the lock when the
    // second asks for it. The lock goes with the event's path.
    ZarnRecoveryWriter first(primary, root.filePath(QStringLiteral("b.json")), {});
    ZarnRecoveryWriter second(primary, root.filePath(QStringLiteral("b.json")), {});
    QVERIFY(first.ownsEventLock());
    QVERIFY(!second.ownsEventLock());
    QCOMPARE(second.lockErrorMessage(),
             QStringLiteral("Another Zarn process owns this event; close it before editing or saving"));
    Core core;
    QCOMPARE(second.submitEvent(inputFrom(core.core), true), 0u);
    // Nothing was accepted, yet the wait still returns a result, and it is marked as protected
    // rather than as a plain failure.
    QVERIFY(second.waitForLastResult().protectedEvent);
  }

  void destroyingWriterStillWritesPendingSnapshot() {
    QTemporaryDir root;
    const QString primary = root.filePath(QStringLiteral("event-recovery.json"));
    Core core;
    zarn_core_add_singer(core.core, "Ann");
    // Declared outside the inner block so that it can be read after the writer is gone, and atomic
    // because the callback may come from another thread.
    std::atomic<int> delivered{0};
    {
      ZarnRecoveryWriter writer(primary, root.filePath(QStringLiteral("event-recovery.backup.json")),
                                [&](const ZarnRecoveryWriter::Result& result) {
                                  if (result.ok) ++delivered;
                                });
      // None of the ten submissions is waited for. The block ends right after, so the writer's
      // destructor has to finish what is still pending.
      for (int i = 0; i < 10; ++i) writer.submitEvent(inputFrom(core.core), true);
    }
    // Coalesced: at least the first and always the last submission.
    QVERIFY(delivered.load() >= 1 && delivered.load() <= 10);
    QCOMPARE(readDocument(primary).value(QStringLiteral("singers")).toArray().size(), 1);
  }

  void restorePointsKeepFirstOfPeriodAndPrune() {
    QTemporaryDir root;
    const QString primary = root.filePath(QStringLiteral("event-recovery.json"));
    // Both documents are valid and differ only in the media folder, so the bytes show which of the
    // two saves a restore point kept.
    const QByteArray a = QJsonDocument(validDocument()).toJson(QJsonDocument::Compact);
    QJsonObject other = validDocument();
    other.insert(QStringLiteral("mediaFolder"), QStringLiteral("/other"));
    const QByteArray b = QJsonDocument(other).toJson(QJsonDocument::Compact);
    // A fixed Monday makes the daily and weekly names predictable, whatever day the test runs on.
    const QDate monday(2026, 3, 2);
    writeRestorePoints(primary, a, monday);
    // The second save of the same day must not replace the point taken from the first.
    writeRestorePoints(primary, b, monday);
    const QString daily = QDir(restorePointsFolder(primary)).filePath(QStringLiteral("daily"));
    QCOMPARE(readRecoveryFile(daily + QStringLiteral("/recovery-daily-2026-03-02/event-recovery.json")), a);
    // An unreadable point is taken again.
    writeFile(daily + QStringLiteral("/recovery-daily-2026-03-02/event-recovery.json"), "garbage");
    writeRestorePoints(primary, b, monday);
    QCOMPARE(readRecoveryFile(daily + QStringLiteral("/recovery-daily-2026-03-02/event-recovery.json")), b);
    // Looks like a point whose writing was cut short; later writes are expected to clear it away.
    QVERIFY(QDir().mkpath(daily + QStringLiteral("/.pending-left")));
    // Adds 3 to 10 March to the point of 2 March. That makes nine days, of which seven daily
    // points may remain.
    for (int day = 1; day <= 8; ++day) writeRestorePoints(primary, a, monday.addDays(day));
    QCOMPARE(QDir(daily).entryList({QStringLiteral("recovery-*")}, QDir::Dirs).size(), 7);
    QVERIFY(!QDir(daily + QStringLiteral("/.pending-left")).exists());
    const QString weekly = QDir(restorePointsFolder(primary)).filePath(QStringLiteral("weekly"));
    // Weekly points are named after a Monday: 9 March is day 7 of the loop, and the save of 10
    // March falls in the same week.
    QVERIFY(QFile::exists(weekly + QStringLiteral("/recovery-weekly-2026-03-09/event-recovery.json")));
  }

  void archiveCopiesSavedFilesWithManifest() {
    QTemporaryDir root;
    const EventRecoveryPaths paths = eventRecoveryPaths(root.path());
    const QByteArray bytes = QJsonDocument(validDocument()).toJson(QJsonDocument::Compact);
    // Only the main file is written, so there is no backup to copy and the manifest must list this
    // one name.
    writeFile(paths.mainFile, bytes);
    QString first, second;
    QVERIFY(archiveRecoveryFiles(paths, 50, kRecoveryArchiveByteLimit, first));
    // The saved files have not changed, yet a second archive is made under its own name, and the
    // limit of 50 leaves both in place.
    QVERIFY(archiveRecoveryFiles(paths, 50, kRecoveryArchiveByteLimit, second));
    QVERIFY(first != second);
    const QDir archive(QDir(paths.archivesFolder).filePath(first));
    QCOMPARE(readRecoveryFile(archive.filePath(QStringLiteral("event-recovery.json"))), bytes);
    const QJsonObject manifest = readDocument(archive.filePath(QStringLiteral("manifest.json")));
    QCOMPARE(manifest.value(QStringLiteral("files")).toArray(), QJsonArray{QStringLiteral("event-recovery.json")});
    // The hidden filter is needed because these names start with a dot; without it the list would
    // be empty even if a folder had been left.
    QVERIFY(QDir(paths.archivesFolder).entryList({QStringLiteral(".pending-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
    // A limit of one keeps the newest.
    QString third;
    QVERIFY(archiveRecoveryFiles(paths, 1, kRecoveryArchiveByteLimit, third));
    // With a limit of one, making the third archive also removes the first two, and the new one is
    // not counted out.
    QCOMPARE(QDir(paths.archivesFolder).entryList({QStringLiteral("recovery-*")}, QDir::Dirs), QStringList{third});
  }
};

QTEST_GUILESS_MAIN(RecoveryWriterTest)
#include "tst_recovery_writer.moc"
