// The whole program killed mid-show: zarn-ruzazid runs offscreen, a script
// adds singers through the local control channel, SIGKILL lands at a
// random moment after the last one, and the next start restores what the
// disk holds: a valid event with every acknowledged singer, at most the
// unacknowledged one more.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QtTest>

#include "recovery/event_recovery_document.h"
#include "ruzazid_process.h"

namespace {

QJsonObject readObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// One command over the local control channel; the answer object.
QJsonObject send(const QString& dataRoot, const QString& command, const QJsonObject& parameters = {}) {
  const QJsonObject descriptor = readObject(QDir(dataRoot).filePath(QStringLiteral("runtime-control.json")));
  QLocalSocket socket;
  socket.connectToServer(descriptor.value(QStringLiteral("fullServerName")).toString());
  if (!socket.waitForConnected(5000)) return {};
  const QJsonObject request{{"token", descriptor.value(QStringLiteral("token"))},
                            {"command", command},
                            {"parameters", parameters}};
  socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
  QByteArray answer;
  QElapsedTimer clock;
  clock.start();
  while (!answer.contains('\n') && clock.elapsed() < 10000) {
    if (!socket.waitForReadyRead(200) && socket.state() != QLocalSocket::ConnectedState) break;
    answer += socket.readAll();
  }
  return QJsonDocument::fromJson(answer.trimmed()).object();
}

// The singers of a saved event file, or -1 when it is there and not a valid event.
int savedSingers(const QString& path) {
  if (!QFileInfo::exists(path)) return 0;
  const QJsonObject document = readObject(path);
  if (!zarn::recovery::validateEventSnapshot(document) || document.isEmpty()) return -1;
  return static_cast<int>(document.value(QStringLiteral("singers")).toArray().size());
}

}  // namespace

class ProgramKillRecoveryTest : public QObject {
  Q_OBJECT

 private slots:
  void killedShowsComeBack() {
    PrivateHome home;
    const QString data = home.dataRoot();
    const QString mainFile = QDir(data).filePath(QStringLiteral("event-recovery.json"));
    const QString backupFile = QDir(data).filePath(QStringLiteral("event-recovery.backup.json"));
    int onDisk = 0;
    for (int round = 0; round < 3; ++round) {
      QByteArray seen;
      auto process = home.start({});
      QVERIFY2(waitForStandardError(*process, "zarn.startup: Ready", seen), seen.constData());
      // The saved night comes back whole.
      QTRY_VERIFY_WITH_TIMEOUT(send(data, QStringLiteral("state")).value("singerCount").toInt() == onDisk, 15000);
      QVERIFY(!QFileInfo::exists(mainFile + QStringLiteral(".tmp")));

      const QJsonObject added = send(data, QStringLiteral("singer_add"), {{"name", QStringLiteral("Acked %1").arg(round)}});
      QCOMPARE(added.value("status").toString(), QStringLiteral("ok"));
      // Acknowledged once the autosave holds it.
      QTRY_VERIFY_WITH_TIMEOUT(savedSingers(mainFile) == onDisk + 1, 10000);
      send(data, QStringLiteral("singer_add"), {{"name", QStringLiteral("Maybe %1").arg(round)}});
      QTest::qWait(static_cast<int>(QRandomGenerator::global()->bounded(1200)));
      process->kill();
      QVERIFY(process->waitForFinished(10000));
      QCOMPARE(process->exitStatus(), QProcess::CrashExit);

      const int main = savedSingers(mainFile);
      const int backup = savedSingers(backupFile);
      QVERIFY2(main == onDisk + 1 || main == onDisk + 2, qPrintable(QString::number(main)));
      QVERIFY2(backup >= 0, "the backup does not read as an event");
      onDisk = main;
    }
  }
};

QTEST_GUILESS_MAIN(ProgramKillRecoveryTest)
#include "tst_program_kill_recovery.moc"
