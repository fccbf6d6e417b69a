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
#include "service_link/runtime_control_commands.h"
#include "service_link/runtime_control_descriptor.h"
#include "zarn/tagsmith_structured.h"

using namespace zarn::qtquick;

namespace {

// A file that is missing, unreadable or not a JSON object gives an empty object, so a lookup in it
// yields an empty string instead of failing here. Tests that compare two such values have to check
// separately that one of them is not empty.
QJsonObject fileObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// Runs a program with its whole input and returns what it wrote to standard output. Neither the
// exit code nor the error stream is looked at, so a tool that is not installed shows up as empty
// output and fails the caller's comparison.
QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
  QProcess process;
  process.start(program, arguments);
  // QProcess buffers what is written before the program is up, and the close takes effect only
  // after the buffer has been sent. The child therefore sees the full input followed by end of
  // file, which sha256sum and socat wait for.
  process.write(input);
  process.closeWriteChannel();
  // The operator state answers on this thread: keep its loop turning.
  QDeadlineTimer deadline(10000);
  // Both calls are kept short so that they alternate: processEvents lets the control server in
  // this process accept and answer, and waitForFinished moves the child's pipes. One long blocking
  // wait would leave the server idle while the child waits for its answer.
  while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    process.waitForFinished(5);
  }
  // After the ten-second limit this returns whatever has arrived so far, and the QProcess
  // destructor then kills the child.
  return process.readAllStandardOutput();
}

// Sends one request over the socket with socat; the answer's bytes.
QByteArray sendWithSocat(const QString& socketPath, const QByteArray& request) {
  // Standard input ends as soon as the request is written. With -t5 socat keeps the other
  // direction open for up to five more seconds after that, so an answer that takes a moment is
  // still printed.
  return run(QStringLiteral("socat"), {QStringLiteral("-t5"), QStringLiteral("-"),
                                       QStringLiteral("UNIX-CONNECT:") + socketPath},
             request);
}

// Parses an unframed, one-line answer. A framed answer starts with a header that is not JSON and
// comes out as an empty object, so a status check on the result also shows that no frame was sent.
QJsonObject answerObject(const QByteArray& line) { return QJsonDocument::fromJson(line.trimmed()).object(); }

// The structured converter as the tag tool runs it: JSON to GCF and back.
QByteArray convert(const QByteArray& input, uint32_t format) {
  QByteArray output;
  // The lambda captures nothing, so it can be passed as a plain function pointer; the result array
  // reaches it through the context argument. It assigns and does not append, so it expects the
  // converted bytes in a single call.
  const auto collect = [](const uint8_t* bytes, size_t length, void* context) {
    *static_cast<QByteArray*>(context) = QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
  };
  if (!tagsmith_structured_convert(reinterpret_cast<const uint8_t*>(input.constData()),
                                   static_cast<size_t>(input.size()), format, collect, &output))
    return {};
  return output;
}

// The length counts the bytes of the body alone, without the header or its newline: the body {}
// becomes "ZARN-DATA 2", a newline and {}.
QByteArray framed(const QByteArray& body) { return "ZARN-DATA " + QByteArray::number(body.size()) + '\n' + body; }

// The body of a framed answer, checked against the header's length.
QByteArray frameBody(const QByteArray& answer) {
  // The prefix with its blank is ten bytes, so the digits run from offset 10 to the newline. For a
  // two-byte body the newline is at 11, mid(10, 1) gives "2", and the body is returned because its
  // size is 2. A wrong prefix, a missing newline or a different size gives an empty array.
  const qsizetype newline = answer.indexOf('\n');
  if (!answer.startsWith("ZARN-DATA ") || newline < 0) return {};
  const QByteArray body = answer.mid(newline + 1);
  return answer.mid(10, newline - 10).toLongLong() == body.size() ? body : QByteArray();
}

}  // namespace

// Each socket test builds its own OperatorStateProbe, reads the descriptor that its construction
// wrote, and takes the socket path and token from there as a script would. The state and its
// server live in the test's thread, so an answer arrives only while that thread handles events,
// which run() and the quit test see to. QtTest calls init() before every test and every data row,
// and the transport, route and integer tests need no state at all.
class RuntimeControlTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

  // Reads the environment on each call instead of keeping the path, so a test that redirects the
  // data root gets the descriptor of the new root.
  static QString descriptorPath() {
    return QDir(qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT")).filePath(QStringLiteral("runtime-control.json"));
  }

  // Compact JSON holds no raw newline, so the one added here is the only one and marks the end of
  // a line request.
  static QByteArray command(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
  }

 private slots:
  // Runs once before the first test. Qt builds its default settings and standard paths from these
  // two names, so they must be set before any state is constructed.
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
  }

  // A failed QVERIFY here makes QtTest skip the test function, so no test runs on a home that was
  // not prepared.
  void init() {
    QVERIFY(home_.prepare());
    home_.forgetSavedEvent();
  }

  // A data root that does not exist yet is made; the descriptor is the
  // owner's only and names the server after the path's digest.
  void descriptorAsScriptsReadIt() {
    const QString root = qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT");
    const QString fresh = QDir(root).filePath(QStringLiteral("new/root"));
    // Set before the state is constructed, since the descriptor is expected under the new root as
    // soon as the constructor returns. The inner block ends the state's life before the old root
    // is put back.
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", fresh.toUtf8());
    {
      OperatorStateProbe state;
      const QString path = descriptorPath();
      QVERIFY(QFileInfo::exists(path));
      // stat prints the permission bits in octal: 600 is read and write for the owner and nothing
      // for group or others.
      QCOMPARE(run(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), path}).trimmed(),
               QByteArray("600"));
      // Without file arguments sha256sum hashes its standard input, here the path's bytes with no
      // newline after them. It prints 64 hex digits and then a dash for the name; the first 20
      // digits are the part used in the server name.
      const QByteArray digest = run(QStringLiteral("sha256sum"), {}, path.toUtf8()).left(20);
      const QJsonObject descriptor = fileObject(path);
      QCOMPARE(descriptor.value("serverName").toString(), QStringLiteral("zarn-runtime-") + QString::fromLatin1(digest));
      // The prefix "zarn-runtime-" has 13 characters and the digest part 20, which makes 33.
      QCOMPARE(descriptor.value("serverName").toString().size(), 33);
      // All conditions are joined with "and", so one true stands for the whole descriptor. The
      // length of 28 together with entries 0 and 27 pins both ends of the command list, and a
      // command added or moved there has to be changed here too. The doubled backslash reaches jq
      // as \n, so the framing text must hold a real newline. jq inherits this process's
      // environment, which is where env.XDG_RUNTIME_DIR comes from.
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
      // Token and name are copied out before the block ends, because the next start writes the
      // same descriptor file again.
      OperatorStateProbe state;
      firstToken = fileObject(descriptorPath()).value("token").toString();
      firstName = fileObject(descriptorPath()).value("serverName").toString();
    }
    OperatorStateProbe state;
    // Without this check an unreadable first descriptor would give an empty token, and the
    // inequality below would hold for the wrong reason.
    QVERIFY(!firstToken.isEmpty());
    QVERIFY(fileObject(descriptorPath()).value("token").toString() != firstToken);
    // The name depends only on the descriptor's path, which has not changed, so a script can keep
    // the name but has to read the token again.
    QCOMPARE(fileObject(descriptorPath()).value("serverName").toString(), firstName);
  }

  // A second instance that does not own the event leaves the owner's
  // descriptor alone.
  void secondInstanceWritesNothing() {
    OperatorStateProbe owner;
    QVERIFY(owner.holdsEventLock());
    // Both sides are parsed and printed again, so the comparison covers keys and values, not the
    // file's spacing. A rewrite by the second instance would show at least as a different token.
    const QByteArray before = QJsonDocument(fileObject(descriptorPath())).toJson();
    OperatorStateProbe second;
    QVERIFY(!second.holdsEventLock());
    QCOMPARE(QJsonDocument(fileObject(descriptorPath())).toJson(), before);
  }

  // When listening fails the descriptor says so and carries no token.
  void failedListenWritesNoToken() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // A folder name of 120 characters is valid for the file system, but on Linux a Unix socket
    // path has room for only 108 bytes. The folder can be made while a socket inside it cannot be
    // bound.
    const QString longFolder = QDir(qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT")).filePath(QString(120, 'r'));
    QVERIFY(QDir().mkpath(longFolder));
    qputenv("XDG_RUNTIME_DIR", longFolder.toUtf8());
    {
      OperatorStateProbe state;
      const QJsonObject descriptor = fileObject(descriptorPath());
      QCOMPARE(descriptor.value("status").toString(), QStringLiteral("error"));
      // toString() gives an empty string for a missing key as well, so this accepts a token that
      // is left out or one that is empty.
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
    // The blanks around the name show that it is trimmed before it is looked up. The answer's
    // message is compared with the status of the state in this process, which is the one that ran
    // the command.
    const QJsonObject rotation = answerObject(sendWithSocat(
        socket, command({{"token", token}, {"command", " queue_clear "}, {"parameters", QJsonObject()}})));
    QCOMPARE(rotation.value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(rotation.value("message").toString(), state.status());

    // The name is accepted under "operation" as well as under "command".
    const QJsonObject singers = answerObject(sendWithSocat(socket, command({{"token", token}, {"operation", "singers"}})));
    QVERIFY(singers.value("singers").isArray());

    // The upper-case token would pass a comparison that ignores case, and the one with an extra
    // digit would pass a check of the beginning only. Both must be refused, so the match has to be
    // exact.
    for (const QJsonValue& presented : {QJsonValue(), QJsonValue(QString()), QJsonValue(token.toUpper()),
                                        QJsonValue(token + QLatin1Char('0'))}) {
      QJsonObject request{{"command", "state"}};
      if (!presented.isUndefined()) request.insert("token", presented);
      const QJsonObject refused = answerObject(sendWithSocat(socket, command(request)));
      QCOMPARE(refused.value("statusCode").toInt(), 403);
      QCOMPARE(refused.value("message").toString(), QStringLiteral("Local control token is invalid"));
      // A refusal must not carry any of the snapshot along with its error.
      QVERIFY(!refused.contains("singerCount"));
    }

    // Names are matched with their case. The 400 in place of a 403 shows that the token was
    // accepted and only the name was not.
    const QJsonObject unknown = answerObject(sendWithSocat(socket, command({{"token", token}, {"command", "State"}})));
    QCOMPARE(unknown.value("statusCode").toInt(), 400);
  }

  // The framing as a client sends it: a frame is answered by a frame of the
  // exact length; malformed requests get one error line.
  void framingAnswers_data() {
    // None of these requests carries a token, yet each gets its own framing or parsing message, so
    // these checks come before the token check. In the extra bytes row the header announces 2 and
    // 3 bytes follow.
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
    // Leading zeros are allowed in the length. With a 36-character token the compact body is 66
    // bytes, so the header reads 00066, well below the eleven digits refused in framingAnswers.
    const QByteArray answer = sendWithSocat(descriptor.value("fullServerName").toString(),
                                            "ZARN-DATA 000" + QByteArray::number(body.size()) + '\n' + body);
    QVERIFY(answer.startsWith("ZARN-DATA "));
    const qsizetype newline = answer.indexOf('\n');
    const QByteArray payload = answer.mid(newline + 1);
    QCOMPARE(answer.mid(10, newline - 10).toLongLong(), payload.size());
    QCOMPARE(QJsonDocument::fromJson(payload).object().value("queue").toArray().size(), 0);
  }

  // The read-only commands as scripts poll them: each answers its own
  // snapshot, with the rows only where they belong.
  void snapshotCommands() {
    OperatorStateProbe state;
    const QString token = fileObject(descriptorPath()).value("token").toString();
    // Calls the command handler directly, without socket or framing; the status code comes back
    // through the reference parameter.
    const auto ask = [&](const char* name, int* code) {
      return state.processLocalControlCommand(QJsonObject{{"token", token}, {"command", QLatin1String(name)}}, *code);
    };
    int code = 0;
    QJsonObject plain = ask("state", &code);
    QCOMPARE(code, 200);
    // Whole objects are compared, so "activity" must match "state" in every key, and neither may
    // hold a value that changes between two calls.
    QCOMPARE(ask("activity", &code), plain);
    const QJsonObject diagnostic = ask("diagnostic_snapshot", &code);
    QVERIFY(diagnostic.value("diagnosticsRows").isArray());
    // With the rows taken out nothing else may differ: the diagnostic snapshot is the plain one
    // plus this single key.
    QJsonObject withoutRows = diagnostic;
    withoutRows.remove("diagnosticsRows");
    QCOMPARE(withoutRows, plain);

    const QJsonObject playback = ask("playback", &code);
    QCOMPARE(code, 200);
    for (const char* key : {"playbackStatus", "currentArtist", "currentCdgPath", "positionMs", "durationMs", "tempo",
                            "keySemitones", "lyricsSyncMs"})
      QVERIFY2(playback.contains(QLatin1String(key)), key);
    QCOMPARE(playback.value("tempo").toDouble(), 1.0);

    for (const char* probe : {"smoke_progress", "playback_liveness", "render_status"}) {
      const QJsonObject progress = ask(probe, &code);
      QCOMPARE(code, 200);
      // The three names share one kind of answer, and the echoed command tells a script which one
      // it asked for.
      QCOMPARE(progress.value("command").toString(), QLatin1String(probe));
      QVERIFY(progress.value("diagnosticsRows").isArray());
      QCOMPARE(progress.value("queueCount").toInt(), 0);
      QVERIFY(progress.contains("fillerDeckBStatus"));
    }
  }

  // Only the right words move the transport: pause while not playing and
  // resume while playing leave it alone.
  void transportRules_data() {
    // The last two columns are separate actions. Resume also toggles from stopped, and stop is
    // passed on even when playback is already stopped.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("playback");
    QTest::addColumn<bool>("toggles");
    QTest::addColumn<bool>("stops");
    QTest::addRow("pause playing") << "pause" << "playing" << true << false;
    QTest::addRow("pause paused") << "pause" << "paused" << false << false;
    QTest::addRow("pause stopped") << "pause" << "stopped" << false << false;
    QTest::addRow("resume paused") << "resume" << "paused" << true << false;
    QTest::addRow("resume stopped") << "resume" << "stopped" << true << false;
    QTest::addRow("resume playing") << "resume" << "playing" << false << false;
    QTest::addRow("stop playing") << "stop" << "playing" << false << true;
    QTest::addRow("stop stopped") << "stop" << "stopped" << false << true;
  }

  void transportRules() {
    QFETCH(QString, command);
    QFETCH(QString, playback);
    QFETCH(bool, toggles);
    QFETCH(bool, stops);
    const TransportCommand transport = transportCommandFor(command, playback);
    // A known word is valid even when it moves nothing: pause while paused gives valid as true and
    // both action flags as false.
    QVERIFY(transport.valid);
    QCOMPARE(transport.togglePlayback, toggles);
    QCOMPARE(transport.stop, stops);
  }

  // Every advertised name has a route; the routes know no other name.
  void everyAdvertisedCommandIsRouted() {
    const QJsonArray names = runtimeControlCommandNames();
    // QJsonArray equality includes the order, so the two lists must agree in sequence as well as
    // in content.
    QCOMPARE(names, localControlCommandNames());
    for (const QJsonValue& name : names)
      QVERIFY2(localControlCommandRoute(name.toString()).group != LocalControlGroup::None, qPrintable(name.toString()));
    // "quit " finds no route here although the socket accepts a name with blanks around it, so
    // trimming belongs to the caller of the lookup. "checkpoints" guards against matching by
    // prefix.
    for (const char* other : {"State", "quit ", "", "checkpoints"})
      QCOMPARE(localControlCommandRoute(QLatin1String(other)).group, LocalControlGroup::None);
  }

  // checkpoint and failure_bundle answer after the saved event is on disk;
  // a save that fails answers 409 with the recovery status.
  void lifecycleCommandsSaveFirst() {
    OperatorStateProbe state;
    const QString token = fileObject(descriptorPath()).value("token").toString();
    const QString root = qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT");
    const QString saved = QDir(root).filePath(QStringLiteral("event-recovery.json"));
    int code = 0;
    state.addSinger(QStringLiteral("Ada"));
    const QJsonObject checkpoint =
        state.processLocalControlCommand(QJsonObject{{"token", token}, {"command", "force_checkpoint"}}, code);
    QCOMPARE(code, 200);
    QCOMPARE(checkpoint.value("message").toString(), state.recoveryStatus());
    QVERIFY(QFileInfo::exists(saved));
    QVERIFY(QFile(saved).size() > 0);

    const QJsonObject bundle =
        state.processLocalControlCommand(QJsonObject{{"token", token}, {"command", "failure_bundle"}}, code);
    QCOMPARE(code, 200);
    QCOMPARE(bundle.value("message").toString(), QStringLiteral("Failure bundle snapshot captured"));
    QVERIFY(bundle.value("diagnosticsRows").isArray());
    QCOMPARE(bundle.value("recoveryStatus").toString(), state.recoveryStatus());

    // A folder where the event file belongs: the write cannot land.
    QVERIFY(QFile::remove(saved));
    // The result is not checked, because a backup need not exist at this point, while the event
    // file itself was shown to exist above.
    QFile::remove(QDir(root).filePath(QStringLiteral("event-recovery.backup.json")));
    // The child folder keeps the obstacle from being empty, so a plain removal of the directory
    // cannot clear the way for the write.
    QVERIFY(QDir().mkpath(QDir(saved).filePath(QStringLiteral("keep"))));
    state.addSinger(QStringLiteral("Bo"));
    for (const char* name : {"checkpoint", "failure_bundle"}) {
      const QJsonObject refused =
          state.processLocalControlCommand(QJsonObject{{"token", token}, {"command", QLatin1String(name)}}, code);
      QCOMPARE(code, 409);
      QCOMPARE(refused.value("status").toString(), QStringLiteral("error"));
      QCOMPARE(refused.value("message").toString(), state.recoveryStatus());
    }
    QDir(saved).removeRecursively();
  }

  // quit over the socket: the answer reaches the script, then the loop ends
  // with code 0; a failed save answers 409 and the loop keeps running.
  void quitAnswersBeforeTheLoopEnds() {
    OperatorStateProbe state;
    const QJsonObject descriptor = fileObject(descriptorPath());
    const QString socket = descriptor.value("fullServerName").toString();
    const QByteArray request = command({{"token", descriptor.value("token")}, {"command", "graceful_quit"}});

    // Unlike run(), this needs a real event loop, because only exec() returns the code with which
    // the application was told to exit. Both answers are collected the same way, so the loop code
    // alone tells a quit from a refusal.
    const auto sendInLoop = [&](int* loopCode) {
      QProcess socat;
      socat.start(QStringLiteral("socat"), {QStringLiteral("-t5"), QStringLiteral("-"),
                                            QStringLiteral("UNIX-CONNECT:") + socket});
      socat.write(request);
      socat.closeWriteChannel();
      QEventLoop loop;
      // Code 7 after three seconds means that nothing ended the loop, and it cannot be confused
      // with the 0 of a quit. The loop is also the timer's context object, so the callback is
      // dropped if the loop is destroyed first.
      QTimer::singleShot(3000, &loop, [&loop] { loop.exit(7); });
      *loopCode = loop.exec();
      // The loop may end before socat has read the answer and exited, so events are handled for up
      // to five more seconds before its output is taken.
      QDeadlineTimer deadline(5000);
      while (socat.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        socat.waitForFinished(5);
      }
      return answerObject(socat.readAllStandardOutput());
    };

    // A failed save first: once the application was told to exit, no later
    // event loop of this process runs.
    const QString saved = QDir(qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT")).filePath("event-recovery.json");
    QFile::remove(saved);
    QVERIFY(QDir().mkpath(QDir(saved).filePath(QStringLiteral("keep"))));
    state.addSinger(QStringLiteral("Cy"));
    int loopCode = -1;
    const QJsonObject refused = sendInLoop(&loopCode);
    QCOMPARE(loopCode, 7);
    QCOMPARE(refused.value("statusCode").toInt(), 409);
    // The folder has to go before the second request, or that save would fail in the same way and
    // the loop would run into its timer again.
    QVERIFY(QDir(saved).removeRecursively());

    const QJsonObject answer = sendInLoop(&loopCode);
    QCOMPARE(loopCode, 0);
    QCOMPARE(answer.value("statusCode").toInt(), 200);
    QCOMPARE(answer.value("message").toString(), QStringLiteral("Zarn saved the session and is closing"));
    // isFile() is false for a folder, so this shows that the save put a real file where the
    // obstacle had been.
    QVERIFY(QFileInfo(saved).isFile());
  }

  // Framed requests choose the answer's format; a GCF body is read as a
  // command, blanks before it included.
  void responseFormats() {
    OperatorStateProbe state;
    const QJsonObject descriptor = fileObject(descriptorPath());
    const QString socket = descriptor.value("fullServerName").toString();
    const QJsonObject base{{"token", descriptor.value("token")}, {"command", "queue"}};
    const auto with = [&base](const QJsonValue& format) {
      QJsonObject request = base;
      if (!format.isUndefined()) request.insert("responseFormat", format);
      return QJsonDocument(request).toJson(QJsonDocument::Compact);
    };

    const QByteArray gcfAnswer = frameBody(sendWithSocat(socket, framed(with("gcf"))));
    QVERIFY(gcfAnswer.startsWith("GCF"));
    // Converting back to JSON lets both formats be compared as objects, and this result is the
    // reference for the checks below.
    QJsonObject back = QJsonDocument::fromJson(convert(gcfAnswer, TAGSMITH_FORMAT_JSON)).object();
    QCOMPARE(back.value("statusCode").toInt(), 200);
    QVERIFY(back.value("queue").isArray());

    const QByteArray jsonAnswer = frameBody(sendWithSocat(socket, framed(with("json"))));
    QCOMPARE(QJsonDocument::fromJson(jsonAnswer).object(), back);
    // auto: whichever is shorter and reads back the same.
    const QByteArray autoAnswer = frameBody(sendWithSocat(socket, framed(with(QJsonValue()))));
    // GCF is taken only when it is strictly shorter; at equal length the answer is JSON.
    QCOMPARE(autoAnswer, gcfAnswer.size() < jsonAnswer.size() ? gcfAnswer : jsonAnswer);
    // A format that is not a string, such as 42, is treated like auto and not refused. The strings
    // in the loop below, even the empty one, do get a 400.
    QCOMPARE(frameBody(sendWithSocat(socket, framed(with(42)))), autoAnswer);

    const QByteArray gcfRequest = convert(with("json"), TAGSMITH_FORMAT_GCF);
    QVERIFY(gcfRequest.startsWith("GCF"));
    // The two blank bytes are part of the body, so framed() counts them in the announced length.
    const QByteArray fromGcf = frameBody(sendWithSocat(socket, framed(" \n" + gcfRequest)));
    QCOMPARE(QJsonDocument::fromJson(fromGcf).object(), back);

    for (const QJsonValue& bad : {QJsonValue("GCF"), QJsonValue(""), QJsonValue("xml")}) {
      const QByteArray refusedBody = frameBody(sendWithSocat(socket, framed(with(bad))));
      // The converter reads JSON as well as GCF, as the calls above show, so this check does not
      // depend on the format in which a refusal is sent.
      const QJsonObject refused = QJsonDocument::fromJson(convert(refusedBody, TAGSMITH_FORMAT_JSON)).object();
      QCOMPARE(refused.value("statusCode").toInt(), 400);
      QCOMPARE(refused.value("message").toString(), QStringLiteral("responseFormat must be json, gcf or auto"));
    }
    // A line request is answered in JSON whatever it asks for.
    const QJsonObject line = answerObject(sendWithSocat(socket, with("gcf") + '\n'));
    QCOMPARE(line, back);
  }

  // The fallback passed is -1, which keeps two outcomes apart: text or a missing key gives the
  // fallback, while a number that is no valid int gives 0. So 2.5 is not rounded to 2 or 3, and
  // 1e12, beyond the int limit of 2147483647, is not clamped.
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
