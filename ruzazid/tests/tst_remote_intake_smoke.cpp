// The self-test steps of the guest request intake: the exact request it
// submits, the reads of a decision, and the two reply tests.
#include <QtTest>

#include "operator_state_probe.h"
#include "remote/remote_intake_smoke_steps.h"

using namespace zarn::qtquick;

// Pins down what the intake self-test sends and how it judges the answers. The helpers are first
// called directly with literal input. One OperatorStateProbe then runs the steps in process: a
// submission returns a JSON reply, the two predicates classify it, and the same reply is passed on
// to read its decision.
class RemoteIntakeSmokeTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void initTestCase() {
    // Both names are set before the home is prepared, because Qt derives its default settings and
    // data locations from them.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
    QVERIFY(home_.prepare());
    home_.forgetSavedEvent();
  }

  void requestBody() {
    const QJsonObject body = loopbackRequestBody("Ann", -7, verifiedVenueScope({}, {}), 42);
    // QJsonObject returns its keys sorted, so this list must stay in alphabetical order; the
    // underscore sorts before lowercase letters.
    QCOMPARE(body.keys(), (QStringList{"_verifiedVenue", "libraryRevision", "singer", "songId"}));
    QCOMPARE(body.value("_verifiedVenue").toString(), QStringLiteral("default:default"));
    QCOMPARE(body.value("songId").toInt(), -7);
    QCOMPARE(body.value("libraryRevision").toDouble(), 42.0);
    QCOMPARE(verifiedVenueScope("dj", "club"), QStringLiteral("dj:club"));
  }

  void replyTests_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("undecided");
    QTest::addColumn<bool>("queued");
    QTest::addRow("pending") << QByteArray("{\"status\": \"pending\"}") << true << false;
    // The mere presence of a decision key ends the undecided state, even when its value is
    // "pending" or, in the next row, null.
    QTest::addRow("pending with a decision") << QByteArray("{\"status\": \"pending\", \"decision\": \"pending\"}")
                                             << false << false;
    QTest::addRow("null decision") << QByteArray("{\"status\": \"pending\", \"decision\": null}") << false << false;
    QTest::addRow("queued") << QByteArray("{\"status\": \"accepted\", \"decision\": \"queued\"}") << false << true;
    QTest::addRow("decision of another type") << QByteArray("{\"decision\": 1}") << false << false;
    QTest::addRow("empty") << QByteArray("{}") << false << false;
  }

  void replyTests() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, undecided);
    QFETCH(bool, queued);
    const QJsonObject object = QJsonDocument::fromJson(reply).object();
    QCOMPARE(isUndecidedPendingReply(object), undecided);
    QCOMPARE(isQueuedDecisionReply(object), queued);
  }

  void stepsInProcess() {
    OperatorStateProbe state;
    const QJsonObject accepted = state.submitLoopbackRequest("Ann", 5, 1);
    QVERIFY(isUndecidedPendingReply(accepted));
    // The number changes the result for one and the same reply: 200 yields the decision, 404 an
    // empty string. The reads further down show the reverse case, where an empty reply read with
    // 404 gives "unavailable".
    QCOMPARE(state.readRequestDecision(accepted, 200), QStringLiteral("pending"));
    QCOMPARE(state.readRequestDecision(accepted, 404), QString());

    // A refused submission (not 202) is empty and fails both tests.
    const QJsonObject refused = state.submitLoopbackRequest("", 5, 1);
    QVERIFY(refused.isEmpty());
    QVERIFY(!isUndecidedPendingReply(refused) && !isQueuedDecisionReply(refused));

    QCOMPARE(state.readRequestDecision(QJsonObject{{"requestId", "nobody"}}, 200), QString());
    QCOMPARE(state.readRequestDecision(QJsonObject(), 404), QStringLiteral("unavailable"));

    // The expected warning has to be registered before the call that prints it, and the text must
    // match exactly. With an empty reason it ends in the space after the colon.
    QTest::ignoreMessage(QtWarningMsg, "Remote queue lifecycle smoke failed: ");
    QVERIFY(!state.failIntakeSmoke(QString()));
    QTest::ignoreMessage(QtWarningMsg, "Remote queue lifecycle smoke failed: queued request missing");
    QVERIFY(!state.failIntakeSmoke("queued request missing"));
  }
};

QTEST_MAIN(RemoteIntakeSmokeTest)
#include "tst_remote_intake_smoke.moc"
