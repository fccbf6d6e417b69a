// The loopback operations that local scripts send: the check every request
// passes, and the music and window handlers' effects and replies.
#include <QGuiApplication>
#include <QSettings>
#include <QtTest>

#include "operator_state_probe.h"
#include "remote/loopback_operations.h"

using namespace zarn::qtquick;

namespace {

// Writes the audience members directly, so a test can begin from a chosen state without going
// through an operation that would set a status text on the way.
class LoopbackProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  void setAudience(bool visible, bool fullscreen) {
    audienceVisible_ = visible;
    audienceFullscreen_ = fullscreen;
  }
};

// The token the check expects. The "wrong token" row sends just its first eight characters, so a
// matching beginning must not be enough.
const QString kToken = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

}  // namespace

// Each test builds its own LoopbackProbe, and init() prepares the shared home_ again before it, so
// effects are judged from a fresh state. Handlers answer in two ways, through the returned JSON
// and through an int passed by reference.
class LoopbackOperationsTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void initTestCase() {
    // QSettings built without arguments derives its storage place from these two names, so they
    // are set before a state is created.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
  }

  // Qt Test calls this before each data row as well as before each plain test. If prepare() fails,
  // the test body for that row is not run.
  void init() {
    QVERIFY(home_.prepare());
    home_.forgetSavedEvent();
  }

  void requestCheck_data() {
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("origin");
    QTest::addColumn<bool>("allowed");
    QTest::addRow("script on this machine") << kToken.toUtf8() << QByteArray("127.0.0.1:8080") << false << true;
    QTest::addRow("localhost") << kToken.toUtf8() << QByteArray("localhost:8080") << false << true;
    // The address has colons of its own inside the brackets, so the port cannot be split off at
    // the first colon.
    QTest::addRow("IPv6 loopback") << kToken.toUtf8() << QByteArray("[::1]:8080") << false << true;
    QTest::addRow("no token") << QByteArray() << QByteArray("127.0.0.1:8080") << false << false;
    QTest::addRow("wrong token") << QByteArray("0f8fad5b") << QByteArray("127.0.0.1") << false << false;
    // Token and host are right here, and the mere presence of an Origin header, which browsers
    // send and plain scripts normally do not, is enough to refuse.
    QTest::addRow("web page") << kToken.toUtf8() << QByteArray("127.0.0.1:8080") << true << false;
    QTest::addRow("rebound name") << kToken.toUtf8() << QByteArray("evil.example:8080") << false << false;
    QTest::addRow("no host") << kToken.toUtf8() << QByteArray() << false << false;
  }

  void requestCheck() {
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, host);
    QFETCH(bool, origin);
    QFETCH(bool, allowed);
    QCOMPARE(loopbackOperationAllowed(token, host, origin, kToken), allowed);
    // With no token configured, an empty token in the request would be equal to it. That match
    // must not count, so the answer is a refusal for every host in the table.
    QVERIFY(!loopbackOperationAllowed(QByteArray(), host, origin, QString()));
  }

  void musicOperations() {
    LoopbackProbe state;
    int status = 0;
    state.setStatusText(QStringLiteral("before"));
    // Setting "off" on a fresh probe answers ok but leaves the status text alone, which the
    // "before" marker shows. The change to "between" further down does write one.
    QJsonObject reply = state.runMusicCommand(musicCommandFor("filler_set_mode", {{"mode", "off"}}), status);
    QCOMPARE(status, 200);
    QCOMPARE(reply.value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(reply.value("message").toString(), QStringLiteral("Music mode updated"));
    QCOMPARE(state.status(), QStringLiteral("before"));

    // The longer wording "between singers" is reduced to the stored mode "between".
    state.runMusicCommand(musicCommandFor("filler_set_mode", {{"mode", "between singers"}}), status);
    QCOMPARE(state.fillerMode(), QStringLiteral("between"));
    QCOMPARE(state.status(), QStringLiteral("Music mode: between"));

    // A volume of 2 is limited to 1.0, which the status then shows as 100%.
    reply = state.runMusicCommand(musicCommandFor("filler_set_volume", {{"volume", 2}}), status);
    QCOMPARE(state.fillerVolume(), 1.0);
    QCOMPARE(state.status(), QStringLiteral("Music volume 100%"));
    QCOMPARE(reply.value("message").toString(), QStringLiteral("Music volume updated"));
    // Without a usable number the volume becomes 0.45. It neither keeps the 1.0 from the step
    // before nor drops to 0.
    state.runMusicCommand(musicCommandFor("filler_set_volume", {{"value", "loud"}}), status);
    QCOMPARE(state.fillerVolume(), 0.45);

    state.runMusicCommand(musicCommandFor("filler_set_shuffle", {{"enabled", "true"}}), status);
    QVERIFY(state.fillerShuffle());
    // Only the lower case text "true" switches shuffle on. "TRUE" reads as false and so turns off
    // what the previous request turned on.
    state.runMusicCommand(musicCommandFor("filler_set_shuffle", {{"enabled", "TRUE"}}), status);
    QVERIFY(!state.fillerShuffle());

    // The reply to this operation carries the current status text instead of a fixed sentence, so
    // a known text is set first.
    state.setStatusText(QStringLiteral("as it is"));
    reply = state.runMusicCommand(musicCommandFor("filler_next_track", {}), status);
    QCOMPARE(reply.value("message").toString(), QStringLiteral("as it is"));
    // An unknown operation is recognised from the command's valid flag, before anything is run.
    QVERIFY(!musicCommandFor("filler_play", {}).valid);
  }

  void windowOperations_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addRow("show") << "app_show_window" << 200 << "Main window is available";
    // Hiding is the one refusal in this table. The closed diagnostics below still answer 200 and
    // explain themselves in the message.
    QTest::addRow("hide refused") << "app_hide_window" << 409 << "Remote clients cannot hide the operator window";
    QTest::addRow("settings") << "app_open_settings" << 200 << "Settings visible";
    QTest::addRow("diagnostics off") << "app_open_diagnostics" << 200
                                     << "Enable diagnostics in Settings before opening diagnostics";
    QTest::addRow("fullscreen toggle") << "app_audience_toggle_fullscreen" << 200 << "Audience fullscreen";
  }

  void windowOperations() {
    QFETCH(QString, operation);
    QFETCH(int, status);
    QFETCH(QString, message);
    LoopbackProbe state;
    // Starting from 0, which is no HTTP status, exposes a handler that forgets to set it.
    int answered = 0;
    const QJsonObject reply = state.runWindowCommand(windowCommandFor(operation), answered);
    QCOMPARE(answered, status);
    QCOMPARE(reply.value("message").toString(), message);
    // The word in the reply must agree with the number: 200 goes with "ok" and the 409 of the
    // refused hide with "error".
    QCOMPARE(reply.value("status").toString(), status == 200 ? QStringLiteral("ok") : QStringLiteral("error"));
    if (operation == QLatin1String("app_open_settings")) QVERIFY(state.settingsDialogVisible());
    // The toggle must leave the audience window shown as well as fullscreen, not just flip the
    // fullscreen flag.
    if (operation == QLatin1String("app_audience_toggle_fullscreen")) {
      QVERIFY(state.audienceVisible());
      QVERIFY(state.audienceFullscreen());
    }
  }

  void diagnosticsAndDisplays() {
    LoopbackProbe state;
    int status = 0;
    // With the setting on, the operation that only gave advice in windowOperations() now opens the
    // diagnostics.
    state.setDiagnosticsEnabled(true);
    QCOMPARE(state.runWindowCommand(windowCommandFor("app_open_diagnostics"), status).value("message").toString(),
             QStringLiteral("Diagnostics visible"));
    QVERIFY(state.diagnosticsVisible());

    // Beginning from a shown fullscreen window tests the other direction of the toggle, back to
    // windowed.
    state.setAudience(true, true);
    state.runWindowCommand(windowCommandFor("app_audience_toggle_fullscreen"), status);
    QCOMPARE(state.status(), QStringLiteral("Audience windowed"));

    // The offscreen platform has one screen: the next display is screen 0.
    state.setAudience(false, false);
    state.setAudienceScreenIndex(0);
    state.runWindowCommand(windowCommandFor("app_audience_next_display"), status);
    // With one screen this is (0 + 1) % 1 = 0, and with two it would be 1, so the check also holds
    // on a real desktop. The window was hidden before the call and must be visible after it.
    QCOMPARE(state.audienceScreenIndex(), (0 + 1) % static_cast<int>(QGuiApplication::screens().size()));
    QVERIFY(state.audienceVisible());
  }
};

// The tests need a GUI application: without one the screen list is empty and the modulo above
// would divide by zero. The platform is taken from the environment.
QTEST_MAIN(LoopbackOperationsTest)
#include "tst_loopback_operations.moc"
