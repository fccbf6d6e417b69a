// What survives a crash of the recovery writer: a power cut at any step of
// its file changes (and with any part of an unsynced write on disk), a
// SIGKILL of a process writing growing nights, the system calls that make
// a write durable, and the saved files a reader meets after such events.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/file.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "recovery/event_document_writer.h"
#include "recovery/event_recovery_paths.h"
#include "recovery/recovery_files.h"
#include "recovery/saved_event.h"
#include "recovery/zarn_recovery_writer.h"
#include "zarn/core.h"
#include "zarn/rotation.h"
#include "zarn/snapshot.h"

using namespace zarn::recovery;

namespace {

const QString kMarkerKey = QStringLiteral("sessionCustomName");
const char kChildSwitch[] = "--recovery-writer-child";

EventInput nightInput(zarn_core* core, int night) {
  EventInput input;
  input.snapshot = shareEventSnapshot(zarn_core_capture_event_snapshot(core));
  input.base = QJsonObject{{QStringLiteral("schemaVersion"), 2},
                           {QStringLiteral("mediaFolder"), QString()},
                           {QStringLiteral("currentArchive"), QJsonObject()},
                           {kMarkerKey, QString::number(night)}};
  return input;
}

// The night a saved file holds, 0 when it is absent; -1 when it is there
// but not a valid document.
int nightIn(const QString& path) {
  if (!QFileInfo::exists(path)) return 0;
  QJsonObject document;
  if (!readRecoveryDocumentFile(path, document)) return -1;
  return document.value(kMarkerKey).toString().toInt();
}

void addSingers(zarn_core* core, int from, int to, int nameBytes) {
  for (int n = from; n < to; ++n) {
    const QByteArray name = QByteArray("Singer ") + QByteArray::number(n) + ' ' +
                            QByteArray(std::max(0, nameBytes - 16), 'x');
    zarn_core_add_singer(core, name.constData());
  }
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  file.write(bytes);
}

QByteArray validBytes(int night, int padTo = 0) {
  zarn_core* core = zarn_core_create();
  addSingers(core, 0, 2, 20);
  EventInput input = nightInput(core, night);
  QByteArray bytes = QJsonDocument(buildEventDocument(input)).toJson(QJsonDocument::Compact);
  input = EventInput();
  zarn_core_free(core);
  // Trailing white space keeps the document valid at any size.
  if (padTo > bytes.size()) bytes.append(QByteArray(padTo - bytes.size(), ' '));
  return bytes;
}

QStringList leftoverStaging(const QString& root) {
  QStringList found;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString name = it.fileName();
    if (name.endsWith(QStringLiteral(".tmp")) || name.startsWith(QStringLiteral(".pending-"))) found.append(path);
  }
  return found;
}

// The child: takes the lock, then writes ever larger nights (up to about
// 30 MB) after the one already saved, printing each acknowledged night.
int runWriterChild(const QString& folder, int nights) {
  const EventRecoveryPaths paths = eventRecoveryPaths(folder);
  ZarnRecoveryWriter writer(paths.mainFile, paths.backupFile, {});
  std::printf("lock %d\n", writer.ownsEventLock() ? 1 : 0);
  std::fflush(stdout);
  if (!writer.ownsEventLock()) return 2;
  int night = std::max(nightIn(paths.mainFile), 0);
  zarn_core* core = zarn_core_create();
  for (int n = 0; n < 100; ++n) {
    const QByteArray path = "/media/karaoke/Artist " + QByteArray::number(n) + " - Song.mp3";
    zarn_core_add_song(core, path.constData(), "Song", "Artist", "MP3");
  }
  int singers = 0;
  int queued = 0;
  for (int written = 0; nights <= 0 || written < nights; ++written) {
    ++night;
    // About 1 KB a singer or queued song (the singer's long name): 10,000
    // singers and 17,000 queued songs make a 30 MB night.
    const int wanted = std::min(27000, static_cast<int>(20 * std::pow(1.7, std::min(night, 22))));
    addSingers(core, singers, std::min(wanted, 10000), 1000);
    singers = std::max(singers, std::min(wanted, 10000));
    for (; queued < wanted - 10000; ++queued) zarn_core_enqueue_for_singer(core, queued % 100 + 1, queued % singers + 1);
    writer.submitEvent(nightInput(core, night), true);
    const ZarnRecoveryWriter::Result result = writer.waitForLastResult();
    if (!result.ok) {
      std::printf("error %s\n", qPrintable(result.message));
      std::fflush(stdout);
      break;
    }
    std::printf("ack %d\n", night);
    std::fflush(stdout);
  }
  zarn_core_free(core);
  return 0;
}

// The disk as a power cut leaves it: every step before the cut made it;
// of the step being made, a write left any prefix of its bytes in its
// temporary file, and a rename or link whose folder flush had not run may
// or may not have happened.
struct DiskModel {
  QMap<QString, QByteArray> files;

  void apply(const RecoveryFileStep& step) {
    switch (step.kind) {
      case RecoveryFileStep::Write: files.insert(step.path, step.bytes); break;
      case RecoveryFileStep::Link: files.insert(step.target, files.value(step.path)); break;
      case RecoveryFileStep::Rename: files.insert(step.target, files.take(step.path)); break;
      case RecoveryFileStep::Remove: files.remove(step.path); break;
    }
  }

  void materialise(const QString& root, const QString& recordedRoot) const {
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
      QString path = it.key();
      path.replace(recordedRoot, root);
      writeBytes(path, it.value());
    }
  }
};

struct Recorded {
  // A step, or an acknowledgement of `night` when `ack` is set.
  RecoveryFileStep step;
  int ack = 0;
};

}  // namespace

class RecoveryDurabilityTest : public QObject {
  Q_OBJECT

 private slots:
  // Every prefix of the recorded steps, and every byte count of the write
  // in progress: the reader gets the last acknowledged night or the one
  // being written, never a corrupt or older one.
  void powerCutLeavesLatestOrPreviousEvent() {
    QTemporaryDir recordedRoot;
    const EventRecoveryPaths paths = eventRecoveryPaths(recordedRoot.path());
    std::mutex mutex;
    QList<Recorded> log;
    setRecoveryFileObserver([&](const RecoveryFileStep& step) {
      // Only the saved files matter to the reader.
      if (!step.path.startsWith(QFileInfo(paths.mainFile).absolutePath() + QStringLiteral("/event-recovery"))) return;
      std::lock_guard<std::mutex> guard(mutex);
      log.append(Recorded{step, 0});
    });
    {
      ZarnRecoveryWriter writer(paths.mainFile, paths.backupFile, {});
      zarn_core* core = zarn_core_create();
      for (int night = 1; night <= 4; ++night) {
        addSingers(core, night - 1, night, 12);
        writer.submitEvent(nightInput(core, night), false);
        QVERIFY(writer.waitForLastResult().ok);
        std::lock_guard<std::mutex> guard(mutex);
        log.append(Recorded{{}, night});
      }
      zarn_core_free(core);
    }
    setRecoveryFileObserver({});
    QVERIFY(log.size() > 8);

    int cuts = 0;
    for (int prefix = 0; prefix <= log.size(); ++prefix) {
      DiskModel durable;
      int acknowledged = 0;
      for (int i = 0; i < prefix; ++i) {
        if (log.at(i).ack != 0) acknowledged = log.at(i).ack;
        else durable.apply(log.at(i).step);
      }
      // The step the power cut interrupts, in each of the forms it can
      // leave behind.
      QList<DiskModel> outcomes{durable};
      if (prefix < log.size() && log.at(prefix).ack == 0) {
        const RecoveryFileStep& step = log.at(prefix).step;
        if (step.kind == RecoveryFileStep::Write) {
          for (int kept = 0; kept < step.bytes.size(); ++kept) {
            DiskModel cut = durable;
            cut.files.insert(step.path, step.bytes.left(kept));
            outcomes.append(cut);
          }
        } else {
          DiskModel done = durable;
          done.apply(step);
          outcomes.append(done);
        }
      }
      for (const DiskModel& outcome : outcomes) {
        QTemporaryDir root;
        outcome.materialise(root.path(), recordedRoot.path());
        const SavedEventRead read = readSavedEvent(eventRecoveryPaths(root.path()));
        ++cuts;
        if (acknowledged == 0) {
          QVERIFY2(!read.loaded || read.document.value(kMarkerKey).toString() == QStringLiteral("1"),
                   qPrintable(QStringLiteral("cut at step %1").arg(prefix)));
          continue;
        }
        QVERIFY2(read.loaded, qPrintable(QStringLiteral("nothing readable at step %1").arg(prefix)));
        const int night = read.document.value(kMarkerKey).toString().toInt();
        QVERIFY2(night == acknowledged || night == acknowledged + 1,
                 qPrintable(QStringLiteral("night %1 after ack %2 at step %3").arg(night).arg(acknowledged).arg(prefix)));
      }
    }
    QVERIFY(cuts > 1000);
  }

  // The saved files as a crash or an outside hand can leave them.
  void readerMeetsDamagedFiles_data() {
    QTest::addColumn<QByteArray>("main");
    QTest::addColumn<QByteArray>("backup");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("fromBackup");
    const QByteArray good = validBytes(5);
    const QByteArray older = validBytes(4);
    const QByteArray none("<absent>");
    QByteArray schema3 = good;
    schema3.replace("\"schemaVersion\":2", "\"schemaVersion\":3");
    QTest::newRow("empty main, no backup") << QByteArray() << none << false << false;
    QTest::newRow("truncated main, no backup") << good.left(good.size() / 2) << none << false << false;
    QTest::newRow("schema 3 main, good backup") << schema3 << older << true << true;
    QTest::newRow("bad main, good backup") << QByteArray("{\"schemaVersion\":2,") << older << true << true;
    QTest::newRow("both bad") << QByteArray("not json") << QByteArray("[]") << false << false;
    QTest::newRow("main of exactly 32 MiB") << validBytes(5, 33554432) << older << true << false;
    QTest::newRow("main one byte over 32 MiB") << validBytes(5, 33554433) << older << true << true;
    QTest::newRow("backup only") << none << older << true << true;
  }

  void readerMeetsDamagedFiles() {
    QFETCH(QByteArray, main);
    QFETCH(QByteArray, backup);
    QFETCH(bool, loaded);
    QFETCH(bool, fromBackup);
    QTemporaryDir root;
    const EventRecoveryPaths paths = eventRecoveryPaths(root.path());
    if (main != "<absent>") writeBytes(paths.mainFile, main);
    if (backup != "<absent>") writeBytes(paths.backupFile, backup);
    const SavedEventRead read = readSavedEvent(paths);
    QCOMPARE(read.filesExist, true);
    QCOMPARE(read.loaded, loaded);
    QCOMPARE(read.fromBackup, fromBackup);
  }

  // A lock file left by a process that is gone holds nothing; a lock that
  // another process holds keeps this one out.
  void staleLockIsRetakenAndLiveLockRefused() {
    QTemporaryDir root;
    const EventRecoveryPaths paths = eventRecoveryPaths(root.path());
    writeBytes(paths.mainFile + QStringLiteral(".lock"), "12345\n");
    {
      ZarnRecoveryWriter writer(paths.mainFile, paths.backupFile, {});
      QVERIFY(writer.ownsEventLock());
    }
    QProcess holder;
    holder.start(QStringLiteral("flock"), {paths.mainFile + QStringLiteral(".lock"), QStringLiteral("sleep"),
                                           QStringLiteral("30")});
    if (!holder.waitForStarted()) QSKIP("flock(1) is not available");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          const int fd = ::open(QFile::encodeName(paths.mainFile + QStringLiteral(".lock")).constData(),
                                O_RDONLY | O_CLOEXEC);
          const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
          if (fd >= 0) ::close(fd);
          return held;
        }(),
        5000);
    {
      ZarnRecoveryWriter writer(paths.mainFile, paths.backupFile, {});
      QVERIFY(!writer.ownsEventLock());
      QCOMPARE(writer.lockErrorMessage(),
               QStringLiteral("Another Zarn process owns this event; close it before editing or saving"));
    }
    holder.kill();
    holder.waitForFinished();
  }

  // A child writing growing nights is killed at random moments and
  // restarted: what it leaves is always readable, the main file holds the
  // last acknowledged night or the next, the backup is at most one behind,
  // the lock is taken again and the next writer clears the staging.
  void killedWriterLosesNoAcknowledgedNight() {
    QTemporaryDir root;
    const EventRecoveryPaths paths = eventRecoveryPaths(root.path());
    const QString self = QCoreApplication::applicationFilePath();
    int lastAcknowledged = 0;
    qint64 largest = 0;
    QElapsedTimer budget;
    budget.start();
    for (int round = 0; round < 40 && (round < 8 || largest < 28'000'000) && budget.elapsed() < 90'000; ++round) {
      QProcess child;
      child.start(self, {QLatin1String(kChildSwitch), root.path(), QStringLiteral("0")});
      QVERIFY(child.waitForStarted());
      QVERIFY(child.waitForReadyRead(10000));
      QCOMPARE(child.readLine().trimmed(), QByteArray("lock 1"));
      QTest::qWait(static_cast<int>(QRandomGenerator::global()->bounded(50, 1200 + round * 150)));
      child.kill();
      QVERIFY(child.waitForFinished(10000));
      for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        QVERIFY2(!line.startsWith("error"), line.constData());
        if (line.startsWith("ack ")) lastAcknowledged = line.mid(4).toInt();
      }
      const int main = nightIn(paths.mainFile);
      const int backup = nightIn(paths.backupFile);
      QVERIFY2(main >= 0 && backup >= 0, qPrintable(QStringLiteral("round %1: main %2, backup %3").arg(round).arg(main).arg(backup)));
      QVERIFY2(main == lastAcknowledged || main == lastAcknowledged + 1,
               qPrintable(QStringLiteral("round %1: main %2, acknowledged %3").arg(round).arg(main).arg(lastAcknowledged)));
      if (main > 0) QVERIFY2(backup == main || backup == main - 1, qPrintable(QStringLiteral("backup %1").arg(backup)));
      largest = std::max(largest, QFileInfo(paths.mainFile).size());
    }
    QVERIFY(lastAcknowledged > 0);
    qInfo("largest night written: %lld bytes, last acknowledged %d", largest, lastAcknowledged);

    QProcess last;
    last.start(self, {QLatin1String(kChildSwitch), root.path(), QStringLiteral("1")});
    QVERIFY(last.waitForFinished(120000));
    QCOMPARE(last.exitCode(), 0);
    QVERIFY(last.readAllStandardOutput().startsWith("lock 1"));
    QCOMPARE(leftoverStaging(root.path()), QStringList());
    QVERIFY(nightIn(paths.mainFile) > lastAcknowledged);
  }

  // The system calls behind one save: the new bytes are flushed before the
  // rename, and the folder after it, for the backup before the main file.
  void saveSyncsFileThenRenameThenFolder() {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) QSKIP("strace is not available");
    QTemporaryDir root;
    const EventRecoveryPaths paths = eventRecoveryPaths(root.path());
    writeBytes(paths.mainFile, validBytes(1));
    const QString traceFile = root.filePath(QStringLiteral("trace.txt"));
    QProcess traced;
    traced.start(strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), traceFile,
                          QStringLiteral("-e"), QStringLiteral("trace=openat,fsync,fdatasync,rename,renameat,renameat2"),
                          QCoreApplication::applicationFilePath(), QLatin1String(kChildSwitch), root.path(),
                          QStringLiteral("1")});
    QVERIFY(traced.waitForFinished(60000));
    if (traced.exitCode() != 0) QSKIP("strace cannot trace here");
    QFile file(traceFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The descriptors each path was opened as, and the order of the calls.
    QMap<QString, QString> fdPaths;
    QStringList events;
    const QRegularExpression openCall(QStringLiteral("openat\\([^,]+, \"([^\"]+)\".*\\)\\s+=\\s+(\\d+)"));
    const QRegularExpression syncCall(QStringLiteral("(?:fsync|fdatasync)\\((\\d+)\\)\\s+=\\s+0"));
    const QRegularExpression renameCall(QStringLiteral("rename(?:at2?)?\\(.*\"([^\"]+)\".*\"([^\"]+)\".*\\)\\s+=\\s+0"));
    for (const QByteArray& raw : file.readAll().split('\n')) {
      const QString line = QString::fromUtf8(raw);
      if (auto m = openCall.match(line); m.hasMatch()) fdPaths.insert(m.captured(2), m.captured(1));
      else if (auto m = syncCall.match(line); m.hasMatch()) events.append(QStringLiteral("sync ") + QFileInfo(fdPaths.value(m.captured(1))).fileName());
      else if (auto m = renameCall.match(line); m.hasMatch()) events.append(QStringLiteral("rename ") + QFileInfo(m.captured(2)).fileName());
    }
    const QString folderName = QFileInfo(root.path()).fileName();
    const QStringList expected{QStringLiteral("sync event-recovery.backup.json.tmp"), QStringLiteral("rename event-recovery.backup.json"),
                               QStringLiteral("sync ") + folderName, QStringLiteral("sync event-recovery.json.tmp"),
                               QStringLiteral("rename event-recovery.json"), QStringLiteral("sync ") + folderName};
    qsizetype at = 0;
    for (const QString& step : expected) {
      at = events.indexOf(step, at);
      QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing %1 in order: %2").arg(step, events.join(QStringLiteral("; ")))));
      ++at;
    }
    // jq reads what was written.
    const QString jq = QStandardPaths::findExecutable(QStringLiteral("jq"));
    if (jq.isEmpty()) return;
    for (const QString& path : {paths.mainFile, paths.backupFile}) {
      QProcess reader;
      reader.start(jq, {QStringLiteral("-e"), QStringLiteral(".schemaVersion == 2"), path});
      QVERIFY(reader.waitForFinished(10000));
      QCOMPARE(reader.exitCode(), 0);
    }
  }
};

int main(int argc, char** argv) {
  if (argc == 4 && qstrcmp(argv[1], kChildSwitch) == 0) {
    QCoreApplication application(argc, argv);
    return runWriterChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
  }
  QCoreApplication application(argc, argv);
  RecoveryDurabilityTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_recovery_durability.moc"
