// The whole program killed: singers added through the local control
// socket reach the saved event, a SIGKILL right after a save loses none of
// them, and the next start brings the night back by itself.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <csignal>

#include "ruzazid_process.h"

namespace {

// Runs the whole program as a child process in a private home, adds three singers over its control
// socket, and kills it with SIGKILL once the saved event on disk names them. A second process
// started in the same home must then report the same three singers without being told to load
// anything. Requests and disk checks share one JSON reader, which gives an empty object for a file
// that cannot be opened or parsed. The polling loops rely on that: an empty object simply counts
// as not there yet.
QJsonObject fileObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// One request to the running program over its socket, through socat.
QJsonObject ask(const QString& descriptorPath, const QJsonObject& request) {
  // Read again for each request, so no token or socket name from the first process is carried over
  // to the second.
  const QJsonObject descriptor = fileObject(descriptorPath);
  QJsonObject withToken = request;
  withToken.insert(QStringLiteral("token"), descriptor.value(QStringLiteral("token")));
  QProcess socat;
  socat.start(QStringLiteral("socat"), {QStringLiteral("-t5"), QStringLiteral("-"),
                                        QStringLiteral("UNIX-CONNECT:") + descriptor.value("fullServerName").toString()});
  socat.write(QJsonDocument(withToken).toJson(QJsonDocument::Compact) + '\n');
  // Ends socat's input. With -t5 it then waits up to five seconds for the answer before it exits
  // by itself.
  socat.closeWriteChannel();
  // A timeout gives an empty object: the "ok" check on an added singer then fails, while the state
  // loop reads a singerCount of 0 and asks again.
  if (!socat.waitForFinished(15000)) return {};
  return QJsonDocument::fromJson(socat.readAllStandardOutput().trimmed()).object();
}

QStringList singerNames(const QJsonObject& document) {
  QStringList names;
  for (const QJsonValue& singer : document.value(QStringLiteral("singers")).toArray())
    names << singer.toObject().value(QStringLiteral("name")).toString();
  // The rotation places each new singer; the names are what counts here.
  names.sort();
  return names;
}

// Waits until the saved event names exactly these singers.
bool waitForSavedSingers(const QString& path, const QStringList& wanted, QStringList& seen) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 20000) {
    seen = singerNames(fileObject(path));
    // The lists must match exactly and the names read are sorted, so the caller has to pass its
    // own list in sorted order.
    if (seen == wanted) return true;
    QTest::qWait(50);
  }
  return false;
}

}  // namespace

class RecoveryKillTest : public QObject {
  Q_OBJECT

 private slots:
  void killedAfterASaveLosesNothing() {
    PrivateHome home;
    // Written before the first start, so both runs have the setting that the second one depends
    // on.
    home.writeSettings(QStringLiteral(".config/Tessaly Works/Zarn Ruzazid.conf"),
                       "[recovery]\nautomaticallyLoadLastSession=true\n");
    const QString descriptor = QDir(home.dataRoot()).filePath(QStringLiteral("runtime-control.json"));
    const QString saved = QDir(home.dataRoot()).filePath(QStringLiteral("event-recovery.json"));

    QByteArray seen;
    auto first = home.start({});
    QVERIFY2(waitForStandardError(*first, "zarn.startup: Ready", seen), seen.constData());
    const QStringList names{QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("Cy")};
    for (const QString& name : names) {
      const QJsonObject answer = ask(descriptor, {{"command", "singer_add"}, {"parameters", QJsonObject{{"name", name}}}});
      QCOMPARE(answer.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    }
    QStringList savedNames;
    QVERIFY2(waitForSavedSingers(saved, names, savedNames), qPrintable(savedNames.join(u',')));

    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(10000));
    // Qt reports a process ended by a signal as a crash, which shows that no normal shutdown had a
    // chance to save.
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);
    // Both files stay whole: the primary and the backup it replaced.
    QCOMPARE(singerNames(fileObject(saved)), names);
    QVERIFY(!fileObject(QDir(home.dataRoot()).filePath(QStringLiteral("event-recovery.backup.json"))).isEmpty());

    // Drops the first run's output, which already holds the Ready line awaited next.
    seen.clear();
    auto second = home.start({});
    QVERIFY2(waitForStandardError(*second, "zarn.startup: Ready", seen), seen.constData());
    QElapsedTimer clock;
    clock.start();
    QJsonObject state;
    // The singers may come back after the Ready line, so the count is polled for up to 20 seconds.
    while (clock.elapsed() < 20000) {
      state = ask(descriptor, {{"command", "state"}});
      if (state.value(QStringLiteral("singerCount")).toInt() == names.size()) break;
      QTest::qWait(100);
    }
    QCOMPARE(state.value(QStringLiteral("singerCount")).toInt(), names.size());
    QStringList restored;
    for (const QJsonValue& singer : ask(descriptor, {{"command", "singers"}}).value(QStringLiteral("singers")).toArray())
      restored << singer.toObject().value(QStringLiteral("name")).toString();
    restored.sort();
    QCOMPARE(restored, names);

    second->terminate();
    QVERIFY(second->waitForFinished(30000));
  }
};

QTEST_GUILESS_MAIN(RecoveryKillTest)
#include "tst_recovery_kill.moc"
