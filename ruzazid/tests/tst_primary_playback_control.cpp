// The main Play/Stop control: the protection decisions as a table, then
// the armed, asking and start-mode states on a real core with a queued
// song, and the karaoke panel switch.
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include "media_fixture_files.h"
#include "playback/primary_playback_plan.h"
#include "transport_probe.h"

using namespace zarn::qtquick;

// Checks the Play/Stop rules on two levels: table rows go straight into the planning functions,
// while the other slots press the control on a TransportProbe and read back its status text,
// button title and playback state. Qt Test runs initTestCase once, which makes the tone file that
// prepare() queues later. The state tests build their own probes, so they share just the home
// folder, the media folder and the song path. Inside a slot the order of presses matters, because
// an expectation rests on the state that the calls before it left.
Q_DECLARE_METATYPE(zarn::qtquick::PrimaryPlaybackInputs)

class PrimaryPlaybackControlTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  // Owns the folder of the tone file and deletes it with the test object, so song_ stays a valid
  // path for the whole run.
  QTemporaryDir media_;
  QString song_;

  // A state with one queued song for Ada, protection as given.
  void prepare(TransportProbe& state, bool safety, const QString& protection) {
    // The singer's name and the file's base name reappear in the expected titles: Ada and
    // alpha.mp3 give "Stop Ada - alpha".
    state.addSingerWithSongs(QStringLiteral("Ada"), {song_});
    state.setSafetyMode(safety);
    // Set before the first press, because a later change of protection drops a pending arm, as
    // protectionChangeCancelsAndSaves shows.
    state.setStartStopProtection(protection);
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.prepare());
    // A skip in initTestCase skips the whole class, the decision tables included, although those
    // need no song.
    if (!fixture::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-version")})) QSKIP("ffmpeg is not installed");
    song_ = media_.filePath(QStringLiteral("alpha.mp3"));
    QVERIFY(fixture::makeTone(song_, 1.0));
  }
  // Qt Test calls this before each test function and each data row. questionWithoutAPreview relies
  // on meeting no singer from an earlier test.
  void init() { home_.forgetSavedEvent(); }

  // The first six columns stand in the order in which decisions() fills the inputs; the last two
  // are the expected results. Plain literals are stored as QString by the row operator.
  void decisions_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("safety");
    QTest::addColumn<QString>("protection");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("armedStop");
    QTest::addColumn<bool>("window");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("message");
    // With safety off the protection value has no effect: this row and the next name different
    // protections and both act at once.
    QTest::addRow("safety off, double click: stops at once")
        << "playing" << false << "doubleClick" << false << false << false << "stop" << "";
    QTest::addRow("safety off, confirmation: starts at once")
        << "stopped" << false << "confirmation" << false << false << false << "start" << "";
    QTest::addRow("first press arms") << "playing" << true << "doubleClick" << false << false << false << "arm"
                                      << "Activate Stop again";
    // A paused song counts as running here, so the press means stop, and the matching arm inside
    // the window lets it through.
    QTest::addRow("second press in the window stops")
        << "paused" << true << "doubleClick" << true << true << true << "stop" << "";
    // The arm is still set but the window has closed, so the press counts as a first one.
    QTest::addRow("second press after the window arms again")
        << "playing" << true << "doubleClick" << true << true << false << "arm" << "Activate Stop again";
    // armedStop says which action was armed. Here a stop was armed while the stopped status makes
    // this press a start, so the old arm must not let the start through.
    QTest::addRow("a start after an armed stop arms for the start")
        << "stopped" << true << "doubleClick" << true << true << true << "arm" << "Activate Play again";
    QTest::addRow("confirmation asks to stop")
        << "playing" << true << "confirmation" << false << false << false << "confirm:stop"
        << "Confirm stopping playback";
    QTest::addRow("confirmation asks to start")
        << "stopped" << true << "confirmation" << false << false << false << "confirm:start"
        << "Confirm starting playback";
    QTest::addRow("none executes") << "stopped" << true << "none" << false << false << false << "start" << "";
  }
  void decisions() {
    QFETCH(QString, status);
    QFETCH(bool, safety);
    QFETCH(QString, protection);
    QFETCH(bool, armed);
    QFETCH(bool, armedStop);
    QFETCH(bool, window);
    QFETCH(QString, outcome);
    QFETCH(QString, message);
    // The braces fill the inputs by position. Swapping two of the neighbouring bools would still
    // compile and would quietly test another case.
    const PrimaryPlaybackDecision d = planPrimaryPlaybackAction({status, safety, protection, armed, armedStop, window});
    // Reduces the flags to one word. confirm is looked at before arm, and arm before stop and
    // start, so a decision with several flags is named by the first of them.
    QString actual = d.confirm ? QStringLiteral("confirm:") + d.actionName
                     : d.arm   ? QStringLiteral("arm")
                     : d.stop  ? QStringLiteral("stop")
                     : d.start ? QStringLiteral("start")
                               : QStringLiteral("nothing");
    QCOMPARE(actual, outcome);
    QCOMPARE(d.message, message);
  }

  // Blanks around a value are trimmed, but letter case counts: " doubleClick " is accepted while
  // "DoubleClick" falls to "none", as an unknown word does.
  void protectionValues_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::addRow("padded") << " doubleClick " << "doubleClick";
    QTest::addRow("other case") << "DoubleClick" << "none";
    QTest::addRow("confirmation") << "confirmation" << "confirmation";
    QTest::addRow("unknown") << "always" << "none";
  }
  void protectionValues() {
    QFETCH(QString, value);
    QFETCH(QString, stored);
    QCOMPARE(planStartStopProtection(value), stored);
  }

  void doubleClickProtectsAStop() {
    TransportProbe state;
    prepare(state, true, QStringLiteral("doubleClick"));
    state.startPrimaryPlayback(false);  // first press of a start arms too
    QCOMPARE(state.status(), QStringLiteral("Activate Play again"));
    QCOMPARE(state.primaryPlaybackButtonTitle(), QStringLiteral("Start Ada - alpha again"));
    // The first press came through startPrimaryPlayback and the second comes through the control
    // itself, so both entries must share one armed state.
    state.activatePrimaryPlaybackControl();
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
    QCOMPARE(state.primaryPlaybackButtonTitle(), QStringLiteral("Stop Ada - alpha"));

    state.activatePrimaryPlaybackControl();
    QCOMPARE(state.status(), QStringLiteral("Activate Stop again"));
    QCOMPARE(state.primaryPlaybackButtonTitle(), QStringLiteral("Stop Ada - alpha again"));
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
    // Closes the window by a call instead of a wait. The song must play on, with the message and
    // the title back to their unarmed form.
    state.expireSafetyWindow();
    QCOMPARE(state.status(), QStringLiteral("Playback safety reset"));
    QCOMPARE(state.primaryPlaybackButtonTitle(), QStringLiteral("Stop Ada - alpha"));
    // After the reset one press would merely arm again, so two are needed to stop.
    state.activatePrimaryPlaybackControl();
    state.activatePrimaryPlaybackControl();
    QCOMPARE(state.playbackStatus(), QStringLiteral("stopped"));
  }

  // A double click on Yes answers one question: the second confirm must
  // neither start again nor pause the singer who just started.
  void confirmationActsOnlyOnAnOpenQuestion() {
    TransportProbe state;
    prepare(state, true, QStringLiteral("confirmation"));
    // Connected before the first confirm, so the count of 1 below also shows that a confirm
    // without a question raises none.
    QSignalSpy asked(&state, &TransportProbe::primaryPlaybackConfirmationRequested);
    state.confirmPrimaryPlaybackAction();  // nothing asked yet
    QCOMPARE(state.playbackStatus(), QStringLiteral("stopped"));
    state.activatePrimaryPlaybackControl();
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.last().at(0).toString(), QStringLiteral("start"));
    QCOMPARE(state.status(), QStringLiteral("Confirm starting playback"));
    QCOMPARE(state.primaryPlaybackConfirmationText(), QStringLiteral("Start Ada - alpha?"));
    state.confirmPrimaryPlaybackAction();
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
    state.confirmPrimaryPlaybackAction();
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
    QCOMPARE(state.coreStatus(), QStringLiteral("playing"));

    // The song is playing now, so the same control asks about stopping instead of starting.
    state.activatePrimaryPlaybackControl();
    QCOMPARE(asked.last().at(0).toString(), QStringLiteral("stop"));
    state.cancelPrimaryPlaybackAction();
    QCOMPARE(state.status(), QStringLiteral("Playback action cancelled"));
    state.confirmPrimaryPlaybackAction();  // the question was cancelled
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
  }

  // prepare() is left out on purpose: with no singer queued, the question and the title use
  // wording without a name.
  void questionWithoutAPreview() {
    TransportProbe state;
    state.setSafetyMode(true);
    state.setStartStopProtection(QStringLiteral("confirmation"));
    state.activatePrimaryPlaybackControl();
    QCOMPARE(state.primaryPlaybackConfirmationText(), QStringLiteral("Load and start the next eligible singer?"));
    QCOMPARE(state.primaryPlaybackButtonTitle(), QStringLiteral("Load next"));
  }

  void protectionChangeCancelsAndSaves() {
    TransportProbe state;
    prepare(state, true, QStringLiteral("doubleClick"));
    state.activatePrimaryPlaybackControl();
    QVERIFY(state.armed());
    // The padding checks that the trimmed value is what reaches the getter, the status text and
    // the settings.
    state.setStartStopProtection(QStringLiteral(" confirmation "));
    QVERIFY(!state.armed());
    QCOMPARE(state.startStopProtection(), QStringLiteral("confirmation"));
    QCOMPARE(state.status(), QStringLiteral("Start/stop protection set to confirmation"));
    // A separate QSettings object reads the key, so the value must have left the probe. Instances
    // in one process see each other's changes, so no sync is needed first.
    QCOMPARE(QSettings().value(QStringLiteral("playback/startStopProtection")).toString(),
             QStringLiteral("confirmation"));
  }

  void startModes() {
    TransportProbe state;
    state.setPrimaryPlaybackAutoplayMode(true);
    QVERIFY(state.primaryPlaybackAutoplayMode());
    state.setPrimaryPlaybackRecordingMode(false);  // ends autoplay too
    QVERIFY(!state.primaryPlaybackAutoplayMode());
    state.setPrimaryPlaybackRecordingMode(true);
    state.setPrimaryPlaybackAutoplayMode(false);  // not in autoplay: nothing
    QVERIFY(state.primaryPlaybackRecordingMode());

    // A recording start arms recording first; autoplay with nobody to
    // start leaves no continuation behind.
    prepare(state, false, QStringLiteral("none"));
    state.startPrimaryPlayback(true);
    QVERIFY(state.recordingArmed());
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
    state.stopPlayback();
    TransportProbe empty;
    empty.setSafetyMode(false);
    empty.setPrimaryPlaybackAutoplayMode(true);
    empty.startPrimaryPlayback(false);
    // The autoplay mode is still chosen, but autoplay() must be false: the mode and a running
    // continuation are two separate states.
    QVERIFY(!empty.autoplay());
  }

  void panelSwitch() {
    TransportProbe state;
    QStringList texts;
    // Three steps make a full circle: from the lyrics to the equalizer, to the remote requests and
    // back to the lyrics.
    for (int n = 0; n < 3; ++n) {
      state.toggleRuzazidPanelMode();
      texts << state.status();
    }
    QCOMPARE(texts, (QStringList{QStringLiteral("15 band EQ visible"), QStringLiteral("Remote requests visible"),
                                 QStringLiteral("Playback lyrics visible")}));
    QVERIFY(!state.equalizerVisible());
    QVERIFY(!state.remoteRequestsVisible());
    // Cleared first, so that any message from showLyrics() would be noticed; with the lyrics
    // already showing it must write none.
    state.setStatusText(QString());
    state.showLyrics();
    QCOMPARE(state.status(), QString());
  }
};

QTEST_MAIN(PrimaryPlaybackControlTest)
#include "tst_primary_playback_control.moc"
