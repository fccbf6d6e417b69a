// The runtime-control descriptor and the local control channel as scripts
// meet them: the file read with jq and stat, the server name checked with
// sha256sum, and commands sent with socat, with and without the token.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include "operator_state_probe.h"
#include "service_link/local_control_channel.h"
#include "service_link/runtime_control_descriptor.h"

using namespace zarn::qtquick;

namespace {

QJsonObject fileObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
  QProcess process;
  process.start(program, arguments);
  process.write(input);
  process.closeWriteChannel();
  // The operator state answers on this thread: keep its loop turning.
  QDeadlineTimer deadline(10000);
  while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    process.waitForFinished(5);
  }
  return process.readAllStandardOutput();
}

// Sends one request over the socket with socat; the answer's bytes.
QByteArray sendWithSocat(const QString& socketPath, const QByteArray& request) {
  return run(QStringLiteral("socat"), {QStringLiteral("-t5"), QStringLiteral("-"),
                                       QStringLiteral("UNIX-CONNECT:") + socketPath},
             request);
}

QJsonObject answerObject(const QByteArray& line) { return QJsonDocument::fromJson(line.trimmed()).object(); }

}  // namespace

class RuntimeControlTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

  static QString descriptorPath() {
    return QDir(qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT")).filePath(QStringLiteral("runtime-control.json"));
  }

  static QByteArray command(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
  }

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
  }

  void init() {
    QVERIFY(home_.prepare());
    home_.forgetSavedEvent();
  }

  // A data root that does not exist yet is made; the descriptor is the
  // owner's only and names the server after the path's digest.
  void descriptorAsScriptsReadIt() {
    const QString root = qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT");
    const QString fresh = QDir(root).filePath(QStringLiteral("new/root"));
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", fresh.toUtf8());
    {
      OperatorStateProbe state;
      const QString path = descriptorPath();
      QVERIFY(QFileInfo::exists(path));
      QCOMPARE(run(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), path}).trimmed(),
               QByteArray("600"));
      const QByteArray digest = run(QStringLiteral("sha256sum"), {}, path.toUtf8()).left(20);
      const QJsonObject descriptor = fileObject(path);
      QCOMPARE(descriptor.value("serverName").toString(), QStringLiteral("zarn-runtime-") + QString::fromLatin1(digest));
      QCOMPARE(descriptor.value("serverName").toString().size(), 33);
      const QByteArray checked = run(
          QStringLiteral("jq"),
          {QStringLiteral("-e"),
           QStringLiteral(".status == \"listening\" and (.token | test(\"^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$\"))"
                          " and .scope == \"local-user\" and (.commands | length) == 28"
                          " and .commands[0] == \"state\" and .commands[27] == \"queue_to_singer\""
                          " and .formats == [\"json\",\"gcf\",\"auto\"] and .framing == \"ZARN-DATA byteLength\\nbody\""
                          " and (.pid | type) == \"number\" and (.createdAt | endswith(\"Z\"))"
                          " and (.fullServerName | startswith(env.XDG_RUNTIME_DIR + \"/zarn/\"))"
                          " and (has(\"message\") | not)"),
           path});
      QCOMPARE(checked.trimmed(), QByteArray("true"));
    }
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", root.toUtf8());
  }

  void eachStartMakesANewToken() {
    QString firstToken;
    QString firstName;
    {
      OperatorStateProbe state;
      firstToken = fileObject(descriptorPath()).value("token").toString();
      firstName = fileObject(descriptorPath()).value("serverName").toString();
    }
    OperatorStateProbe state;
    QVERIFY(!firstToken.isEmpty());
    QVERIFY(fileObject(descriptorPath()).value("token").toString() != firstToken);
    QCOMPARE(fileObject(descriptorPath()).value("serverName").toString(), firstName);
  }

  // A second instance that does not own the event leaves the owner's
  // descriptor alone.
  void secondInstanceWritesNothing() {
    OperatorStateProbe owner;
    QVERIFY(owner.holdsEventLock());
    const QByteArray before = QJsonDocument(fileObject(descriptorPath())).toJson();
    OperatorStateProbe second;
    QVERIFY(!second.holdsEventLock());
    QCOMPARE(QJsonDocument(fileObject(descriptorPath())).toJson(), before);
  }

  // When listening fails the descriptor says so and carries no token.
  void failedListenWritesNoToken() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString longFolder = QDir(qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT")).filePath(QString(120, 'r'));
    QVERIFY(QDir().mkpath(longFolder));
    qputenv("XDG_RUNTIME_DIR", longFolder.toUtf8());
    {
      OperatorStateProbe state;
      const QJsonObject descriptor = fileObject(descriptorPath());
      QCOMPARE(descriptor.value("status").toString(), QStringLiteral("error"));
      QCOMPARE(descriptor.value("token").toString(), QString());
      QCOMPARE(descriptor.value("fullServerName").toString(), QString());
      QVERIFY(!descriptor.value("message").toString().isEmpty());
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
  }

  // socat as a script: with the token it reads the state and runs a
  // rotation command; without it, or with another one, it is refused.
  void socatWithAndWithoutTheToken() {
    OperatorStateProbe state;
    const QJsonObject descriptor = fileObject(descriptorPath());
    const QString socket = descriptor.value("fullServerName").toString();
    const QString token = descriptor.value("token").toString();

    const QJsonObject stateAnswer = answerObject(sendWithSocat(
        socket, command({{"token", token}, {"command", "state"}})));
    QCOMPARE(stateAnswer.value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(stateAnswer.value("statusCode").toInt(), 200);
    QCOMPARE(stateAnswer.value("singerCount").toInt(), 0);
    QVERIFY(stateAnswer.value("mediaWorkInProgress").isBool());
    QVERIFY(!stateAnswer.contains("diagnosticsRows"));

    state.setStatusText(QStringLiteral("before"));
    const QJsonObject rotation = answerObject(sendWithSocat(
        socket, command({{"token", token}, {"command", " queue_clear "}, {"parameters", QJsonObject()}})));
    QCOMPARE(rotation.value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(rotation.value("message").toString(), state.status());

    const QJsonObject singers = answerObject(sendWithSocat(socket, command({{"token", token}, {"operation", "singers"}})));
    QVERIFY(singers.value("singers").isArray());

    for (const QJsonValue& presented : {QJsonValue(), QJsonValue(QString()), QJsonValue(token.toUpper()),
                                        QJsonValue(token + QLatin1Char('0'))}) {
      QJsonObject request{{"command", "state"}};
      if (!presented.isUndefined()) request.insert("token", presented);
      const QJsonObject refused = answerObject(sendWithSocat(socket, command(request)));
      QCOMPARE(refused.value("statusCode").toInt(), 403);
      QCOMPARE(refused.value("message").toString(), QStringLiteral("Local control token is invalid"));
      QVERIFY(!refused.contains("singerCount"));
    }

    const QJsonObject unknown = answerObject(sendWithSocat(socket, command({{"token", token}, {"command", "State"}})));
    QCOMPARE(unknown.value("statusCode").toInt(), 400);
  }

  // The framing as a client sends it: a frame is answered by a frame of the
  // exact length; malformed requests get one error line.
  void framingAnswers_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("message");
    QTest::addRow("zero length") << QByteArray("ZARN-DATA 0\n") << "Invalid structured frame length";
    QTest::addRow("eleven digits") << QByteArray("ZARN-DATA 00000000012\n{}") << "Invalid structured frame length";
    QTest::addRow("carriage return") << QByteArray("ZARN-DATA 2\r\n{}") << "Invalid structured frame length";
    QTest::addRow("extra bytes") << QByteArray("ZARN-DATA 2\n{}x") << "One command per connection is required";
    QTest::addRow("not an object") << QByteArray("[1]\n") << "Command must be a JSON object";
  }

  void framingAnswers() {
    QFETCH(QByteArray, request);
    QFETCH(QString, message);
    OperatorStateProbe state;
    const QString socket = fileObject(descriptorPath()).value("fullServerName").toString();
    const QJsonObject answer = answerObject(sendWithSocat(socket, request));
    QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
    QCOMPARE(answer.value("message").toString(), message);
  }

  void framedRequestGetsAFrame() {
    OperatorStateProbe state;
    const QJsonObject descriptor = fileObject(descriptorPath());
    const QByteArray body =
        QJsonDocument(QJsonObject{{"token", descriptor.value("token")}, {"command", "queue"}}).toJson(QJsonDocument::Compact);
    const QByteArray answer = sendWithSocat(descriptor.value("fullServerName").toString(),
                                            "ZARN-DATA 000" + QByteArray::number(body.size()) + '\n' + body);
    QVERIFY(answer.startsWith("ZARN-DATA "));
    const qsizetype newline = answer.indexOf('\n');
    const QByteArray payload = answer.mid(newline + 1);
    QCOMPARE(answer.mid(10, newline - 10).toLongLong(), payload.size());
    QCOMPARE(QJsonDocument::fromJson(payload).object().value("queue").toArray().size(), 0);
  }

  void integerParameters_data() {
    QTest::addColumn<QByteArray>("parameters");
    QTest::addColumn<int>("value");
    QTest::addRow("whole") << QByteArray("{\"index\": 3}") << 3;
    QTest::addRow("fraction") << QByteArray("{\"index\": 2.5}") << 0;
    QTest::addRow("out of range") << QByteArray("{\"index\": 1e12}") << 0;
    QTest::addRow("text") << QByteArray("{\"index\": \"3\"}") << -1;
    QTest::addRow("missing") << QByteArray("{}") << -1;
  }

  void integerParameters() {
    QFETCH(QByteArray, parameters);
    QFETCH(int, value);
    QCOMPARE(integerParameter(QJsonDocument::fromJson(parameters).object(), QStringLiteral("index"), -1), value);
  }
};

QTEST_MAIN(RuntimeControlTest)
#include "tst_runtime_control.moc"
