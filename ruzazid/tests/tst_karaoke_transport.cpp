// The karaoke transport of the operator state on a real core with real
// queued songs (ffmpeg-made MP3s), the clock injected: play, pause,
// resume, stop and finish; the start position and the playable window;
// progress publication, seeks and jogs; the adjustments; errors and the
// commands of the local and remote controls.
#include <QGuiApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include "media_fixture_files.h"
#include "playback/playback_position_plan.h"
#include "transport_probe.h"

using namespace zarn::qtquick;

// Each test builds its own probe, queues singers with generated tones and drives the transport
// through the calls an operator, a script or a remote would make. It then compares the status
// text, the core's status, the position and the emitted signals. The tone files are made once and
// shared by the tests. Positions and durations are fed in by hand through updatePlaybackProgress,
// and progress timing moves with advanceClock, while the seek throttle is waited for in real time.
class KaraokeTransportTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  QTemporaryDir media_;
  QStringList songs_;

  // Valid for 0 to 3, in the order of the names in initTestCase; at() does not accept an index
  // outside the list.
  QString song(int n) const { return songs_.at(n); }

 private slots:
  void initTestCase() {
    // The home has to be ready before the first probe is constructed, so it is prepared here and
    // not in a test.
    QVERIFY(home_.prepare());
    QVERIFY(media_.isValid());
    // A skip raised in initTestCase skips every test of the class, not just this function.
    if (!fixture::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-version")})) QSKIP("ffmpeg is not installed");
    for (const char* name : {"alpha.mp3", "bravo.mp3", "charlie.mp3", "delta.mp3"}) {
      const QString path = media_.filePath(QLatin1String(name));
      QVERIFY(fixture::makeTone(path, 1.0));
      songs_.append(path);
    }
  }
  // QtTest calls this before each test function and each data row, so the reset happens between
  // probes and not once per run.
  void init() { home_.forgetSavedEvent(); }

  void playWithoutQueuedSongs() {
    TransportProbe state;
    state.addSingerWithSongs(QStringLiteral("Ada"), {});
    // The refusal must leave the displayed status as it was, whatever that was, so it is recorded
    // first. The core's own status is checked against a fixed value.
    const QString before = state.playbackStatus();
    state.playPause();
    QCOMPARE(state.status(), QStringLiteral("No eligible singer has a queued song"));
    QCOMPARE(state.playbackStatus(), before);
    QCOMPARE(state.coreStatus(), QStringLiteral("stopped"));
  }

  void playPauseResumeStop() {
    TransportProbe state;
    state.setRuzazidSkipSeconds(3);
    state.addSingerWithSongs(QStringLiteral("Ada"), {song(0)});
    // The spy has to exist before the first play, since starting a song emits the seek to its
    // start position.
    QSignalSpy seeks(&state, &TransportProbe::seekRequested);

    state.playPause();
    QCOMPARE(state.status(), QStringLiteral("Playback started"));
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
    QCOMPARE(state.coreStatus(), QStringLiteral("playing"));
    QCOMPARE(state.currentSinger(), QStringLiteral("Ada"));
    // The skip of 3 seconds becomes a start position of 3000 ms, which is both published and sent
    // to the player as one seek.
    QCOMPARE(state.playbackPositionMilliseconds(), 3000.0);
    QCOMPARE(seeks.count(), 1);
    QCOMPARE(seeks.last().at(0).toDouble(), 3000.0);
    QVERIFY(state.started());
    const qint64 startedAt = state.startedAt();
    QVERIFY(startedAt > 0);

    state.advanceClock(5000);
    // This moves the position away from the start, so a resume at 8000 can be told from a restart
    // at 3000.
    state.updatePlaybackProgress(8000, 60000);
    state.playPause();
    QCOMPARE(state.status(), QStringLiteral("Playback paused"));
    QCOMPARE(state.playbackStatus(), QStringLiteral("paused"));
    state.playPause();
    QCOMPARE(state.status(), QStringLiteral("Playback resumed"));
    QCOMPARE(state.playbackPositionMilliseconds(), 8000.0);  // a resume does not re-position
    // A resume continues the same performance: the start time is kept and no further seek is sent.
    QCOMPARE(state.startedAt(), startedAt);
    QCOMPARE(seeks.count(), 1);

    state.stopPlayback();
    QCOMPARE(state.status(), QStringLiteral("Playback stopped"));
    QCOMPARE(state.playbackStatus(), QStringLiteral("stopped"));
    // Stop goes back to the start position of 3000 and not to zero, and the song stays loaded so
    // that the next play can reuse it.
    QCOMPARE(state.playbackPositionMilliseconds(), 3000.0);
    QVERIFY(state.cued());
    QVERIFY(state.started());

    // The same song starts again at its start position.
    state.playPause();
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
    QCOMPARE(state.currentSinger(), QStringLiteral("Ada"));
    QCOMPARE(state.playbackPositionMilliseconds(), 3000.0);
    // Stopping and restarting does not count as a performance; a history entry is made by a
    // finish.
    QCOMPARE(state.historyCount(), 0);
  }

  void liveSingerMovesToTheBottomOnce() {
    TransportProbe state;
    state.setMoveSingerToBottomWhenLive(true);
    const int ada = state.addSingerWithSongs(QStringLiteral("Ada"), {song(0)});
    state.addSingerWithSongs(QStringLiteral("Bo"), {song(1)});
    // Ada was added first, at index 0. Starting her song moves her behind Bo, to index 1.
    state.playPause();
    QCOMPARE(state.currentSingerId(), ada);
    QCOMPARE(zarn_core_singer_id(state.core(), 1), ada);
    // Stop and start again: the singer is already last and is not moved.
    const int undoBefore = state.undoCount();
    state.stopPlayback();
    state.playPause();
    QCOMPARE(zarn_core_singer_id(state.core(), 1), ada);
    // An equal undo count shows that the restart did not record a second move.
    QCOMPARE(state.undoCount(), undoBefore);
  }

  void finishRecordsAndAdvances() {
    TransportProbe state;
    const int ada = state.addSingerWithSongs(QStringLiteral("Ada"), {song(0)});
    const int bo = state.addSingerWithSongs(QStringLiteral("Bo"), {song(1)});
    state.playPause();
    QCOMPARE(state.currentSingerId(), ada);
    // The spy is created after the start, so the single seek counted below belongs to the finish.
    QSignalSpy seeks(&state, &TransportProbe::seekRequested);
    state.finishCurrentPlayback();
    QCOMPARE(state.status(), QStringLiteral("Playback finished"));
    QCOMPARE(state.historyCount(), 1);
    QVERIFY(state.completed());
    QCOMPARE(state.playbackPositionMilliseconds(), 0.0);
    QCOMPARE(seeks.count(), 1);
    QCOMPARE(seeks.last().at(0).toDouble(), 0.0);
    // Without the move on start, the singer who sang goes to the end.
    QCOMPARE(zarn_core_singer_id(state.core(), 1), ada);

    // Ada's only song has been sung and she is now last, so the same command picks Bo.
    state.playPause();
    QCOMPARE(state.currentSingerId(), bo);
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
  }

  void finishWithNothingLoaded() {
    TransportProbe state;
    // With nothing loaded, a finish changes only the status text: no history entry is made and the
    // position stays at zero.
    state.finishCurrentPlayback();
    QCOMPARE(state.status(), QStringLiteral("No current playback"));
    QCOMPARE(state.playbackPositionMilliseconds(), 0.0);
    QCOMPARE(state.historyCount(), 0);
  }

  void autoplayRunsUntilNoSingerIsLeft() {
    TransportProbe state;
    state.addSingerWithSongs(QStringLiteral("Ada"), {song(0)});
    const int bo = state.addSingerWithSongs(QStringLiteral("Bo"), {song(1)});
    state.setPrimaryPlaybackAutoplayMode(true);
    // Safety mode together with a protection can hold a start back until it is confirmed, so it is
    // switched off to let playback run on by itself.
    state.setSafetyMode(false);
    state.startPrimaryPlayback(false);
    QVERIFY(state.autoplay());
    // One call does two things under autoplay: it records Ada's song and starts Bo's, with no play
    // command in between.
    state.finishCurrentPlayback();
    QCOMPARE(state.currentSingerId(), bo);
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
    QVERIFY(state.autoplay());
    state.finishCurrentPlayback();
    QCOMPARE(state.historyCount(), 2);
    QCOMPARE(state.playbackStatus(), QStringLiteral("stopped"));
    // Autoplay ends itself when the last queued song has finished, after one history entry for
    // each of the two songs.
    QVERIFY(!state.autoplay());
  }

  void autoplayStopsAtAFailingSong() {
    TransportProbe state;
    state.addSingerWithSongs(QStringLiteral("Ada"), {song(0)});
    state.addSingerWithSongs(QStringLiteral("Bo"), {song(1)});
    state.setSafetyMode(false);
    state.setPrimaryPlaybackAutoplayMode(true);
    state.startPrimaryPlayback(false);
    // Bo still has a song waiting, yet the error ends autoplay instead of moving on to him, and
    // the failed song is not recorded.
    state.reportPlaybackError(QStringLiteral("decoder failed"));
    QVERIFY(!state.autoplay());
    QCOMPARE(state.coreStatus(), QStringLiteral("stopped"));
    QCOMPARE(state.historyCount(), 0);
  }

  void reportPlaybackErrorTexts_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    // The message is trimmed before it is judged, so blanks alone count as no message and give the
    // general text without the "Playback error:" prefix.
    QTest::addRow("spaces") << "   " << "Could not play the selected media";
    QTest::addRow("empty") << "" << "Could not play the selected media";
    QTest::addRow("trimmed") << "  decoder failed \n" << "Playback error: decoder failed";
  }
  void reportPlaybackErrorTexts() {
    QFETCH(QString, message);
    QFETCH(QString, status);
    TransportProbe state;
    state.addSingerWithSongs(QStringLiteral("Ada"), {song(0)});
    state.playPause();
    state.reportPlaybackError(message);
    QCOMPARE(state.status(), status);
    QCOMPARE(state.playbackStatus(), QStringLiteral("stopped"));
    QVERIFY(state.started());  // the failed song stays loaded
  }

  void startPositionAndPlayableWindow() {
    TransportProbe state;
    state.setRuzazidSkipSeconds(3);
    state.addSingerWithSongs(QStringLiteral("Ada"), {song(0), song(1)});
    state.playPause();
    QCOMPARE(state.playbackPositionMilliseconds(), 3000.0);
    // The window an UltraStar preparation leaves for the loaded song.
    state.setUltraStarWindow(12000, 90000);
    // The window was set during playback and shows up at the stop: its start of 12000 replaces the
    // 3000 that came from the skip.
    state.stopPlayback();
    QCOMPARE(state.playbackPositionMilliseconds(), 12000.0);
    state.playPause();
    QCOMPARE(state.playbackPositionMilliseconds(), 12000.0);
    state.playPause();  // paused: the end mark does not finish
    // The position is at the end mark of 90000 and the duration is 120000, but a paused song is
    // not finished by a progress report.
    state.updatePlaybackProgress(90000, 120000);
    QCOMPARE(state.historyCount(), 0);
    state.playPause();
    // The same report while playing finishes the song at the mark, 30 seconds before the end of
    // the media.
    state.updatePlaybackProgress(90000, 120000);
    QCOMPARE(state.historyCount(), 1);
    QCOMPARE(state.status(), QStringLiteral("Playback finished"));
  }

  // Ten requests within the 40 ms window move the player once, to the last
  // position; a final request lands at once.
  void seekRequestsAreThrottled() {
    TransportProbe state;
    state.addSingerWithSongs(QStringLiteral("Ada"), {song(0)});
    state.playPause();
    // A new source stops a throttled seek: wait for the song's own.
    QTRY_VERIFY(state.currentMediaDevice() != nullptr);
    // A seek is limited to the known duration, so 180000 is reported first to leave room for the
    // targets up to 20000.
    state.updatePlaybackProgress(1000, 180000);
    QSignalSpy seeks(&state, &TransportProbe::seekRequested);
    for (int n = 1; n <= 10; ++n) state.requestPlaybackSeek(n * 1000.0);
    // Even the first request is held back; nothing is sent until the window has passed.
    QCOMPARE(seeks.count(), 0);
    QTRY_COMPARE(seeks.count(), 1);
    QCOMPARE(seeks.last().at(0).toDouble(), 10000.0);
    // Two further windows go by to show that no late seek follows the merged one.
    QTest::qWait(80);
    QCOMPARE(seeks.count(), 1);
    // The second argument marks the request as final, so the seek is emitted before the call
    // returns.
    state.requestPlaybackSeek(20000, true);
    QCOMPARE(seeks.count(), 2);
    QCOMPARE(seeks.last().at(0).toDouble(), 20000.0);
    // A position that is not a number is dropped, even for a final request.
    state.requestPlaybackSeek(qQNaN(), true);
    QCOMPARE(seeks.count(), 2);
  }

  void seekAndJogTexts() {
    TransportProbe state;
    state.seekPlayback(5000);
    QCOMPARE(state.status(), QStringLiteral("No loaded song to seek"));
    state.addSingerWithSongs(QStringLiteral("Ada"), {song(0)});
    state.playPause();
    state.updatePlaybackProgress(1000, 180000);
    // The target is cut to the duration of 180000 ms, and the text reports where the position
    // landed, not what was asked for.
    state.seekPlayback(999999);
    QCOMPARE(state.playbackPositionMilliseconds(), 180000.0);
    QCOMPARE(state.status(), QStringLiteral("Playback moved to 3:00"));
    state.seekPlayback(60000);
    // The text rounds 2.5 to 3 seconds, but the position moves by the exact amount: 60000 - 2500 =
    // 57500.
    state.jogPlayback(-2.5);
    QCOMPARE(state.status(), QStringLiteral("Jogged back 3 seconds"));
    QCOMPARE(state.playbackPositionMilliseconds(), 57500.0);
    // Zero is treated as a forward jog and still gives a message.
    state.jogPlayback(0);
    QCOMPARE(state.status(), QStringLiteral("Jogged forward 0 seconds"));
  }

  void clockTexts_data() {
    QTest::addColumn<double>("milliseconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("zero") << 0.0 << "0:00";
    QTest::addRow("three minutes") << 180000.0 << "3:00";
    // Fractions of a second are cut off, not rounded: one more millisecond would make a full hour.
    QTest::addRow("under an hour") << 3599999.0 << "59:59";
    // 4504 seconds are 3600 + 15 * 60 + 4. Once hours are shown, the minutes are padded to two
    // digits.
    QTest::addRow("75 min 4 s") << 4504000.0 << "1:15:04";
    QTest::addRow("24 hours") << 86400000.0 << "24:00:00";
    // A value that is not a number reads as zero, so the display has something to show before a
    // position is known.
    QTest::addRow("not a number") << qQNaN() << "0:00";
  }
  void clockTexts() {
    QFETCH(double, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(playbackClockText(milliseconds), text);
  }

  // The throttle and the recovery step run on the injected monotonic
  // clock, so a wall clock stepped back cannot stop the publications.
  void progressPublication() {
    TransportProbe state;
    state.addSingerWithSongs(QStringLiteral("Ada"), {song(0)});
    state.playPause();
    QSignalSpy progress(&state, &TransportProbe::playbackProgressChanged);
    state.advanceClock(200);
    state.updatePlaybackProgress(4000, 15000);
    QCOMPARE(progress.count(), 1);
    // Only 50 ms have passed since the last publication, so the position is stored and the signal
    // held back. The next 50 ms bring the total to 100, which is enough.
    state.advanceClock(50);
    state.updatePlaybackProgress(5000, 15000);
    QCOMPARE(progress.count(), 1);  // stored, not published
    QCOMPARE(state.playbackPositionMilliseconds(), 5000.0);
    state.advanceClock(50);
    state.updatePlaybackProgress(5100, 15000);
    QCOMPARE(progress.count(), 2);

    // A save left pending by the start would spoil the check below, so it is cancelled first.
    state.stopRecoverySave();
    state.advanceClock(200);
    // A move of 2999 ms does not reach the recovery step and 3000 does. The clock advances 200 ms
    // before each report, so the publication throttle is not what holds the first one back.
    state.updatePlaybackProgress(state.lastRecoveryPosition() + 2999, 15000);
    QVERIFY(!state.recoverySavePending());
    state.advanceClock(200);
    const double moved = state.lastRecoveryPosition() + 3000;
    state.updatePlaybackProgress(moved, 15000);
    QCOMPARE(state.lastRecoveryPosition(), moved);

    state.advanceClock(200);
    // With a duration of zero the audience progress is 0 and no division takes place, while the
    // position is still taken over.
    state.updatePlaybackProgress(12345, 0);
    QCOMPARE(state.playbackDurationMilliseconds(), 0.0);
    QCOMPARE(state.audiencePlaybackProgress(), 0.0);
    QCOMPARE(state.playbackPositionMilliseconds(), 12345.0);
  }

  void adjustments() {
    TransportProbe state;
    // The tempo is cut to its upper limit of 1.5, and the text shows the value in use.
    state.setPlaybackTempo(2);
    QCOMPARE(state.playbackTempo(), 1.5);
    QCOMPARE(state.status(), QStringLiteral("Playback tempo 1.50x"));
    state.setPlaybackTempo(1.0);
    // An empty status makes any new message visible. A tempo only 0.00005 away counts as
    // unchanged, so neither value nor text moves.
    state.setStatusText(QString());
    state.setPlaybackTempo(1.00005);
    QCOMPARE(state.playbackTempo(), 1.0);
    QCOMPARE(state.status(), QString());
    // The key stops at 6 semitones, and the text carries a plus sign for raised keys.
    state.setPlaybackKeySemitones(9);
    QCOMPARE(state.playbackKeySemitones(), 6);
    QCOMPARE(state.status(), QStringLiteral("Playback key +6"));
    state.setPlaybackKeySemitones(-3);
    QCOMPARE(state.status(), QStringLiteral("Playback key -3"));
    state.resetPlaybackAdjustments();
    QCOMPARE(state.playbackKeySemitones(), 0);
    QCOMPARE(state.status(), QStringLiteral("Playback tempo and key reset"));
    state.setJogSeconds(99);
    QCOMPARE(state.jogSeconds(), 60);
    QCOMPARE(state.status(), QStringLiteral("Jog interval 60 seconds"));
    // A negative skip is raised to 0, just as the jog interval above is lowered from 99 to 60.
    state.setRuzazidSkipSeconds(-4);
    QCOMPARE(state.ruzazidSkipSeconds(), 0);
    QCOMPARE(state.status(), QStringLiteral("Ruzazid tracks start at 0 seconds"));
    // Without CD+G graphics the sync offset does not move.
    state.setLyricsSyncMilliseconds(7000);
    QCOMPARE(state.lyricsSyncMilliseconds(), 0);
  }

  void localTransportCommands() {
    TransportProbe state;
    QJsonObject reply = state.local(QStringLiteral("resume"));
    // The reply is "ok" because the command was understood and handled; that nothing could start
    // is told only by the message.
    QCOMPARE(reply.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    QCOMPARE(reply.value(QStringLiteral("message")).toString(), QStringLiteral("No eligible singer has a queued song"));

    state.addSingerWithSongs(QStringLiteral("Ada"), {song(0)});
    // Nothing is paused here, so a resume from a script also starts the first queued song.
    reply = state.local(QStringLiteral("resume"));
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
    reply = state.local(QStringLiteral("resume"));  // playing: nothing
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
    reply = state.local(QStringLiteral("playback"));
    QCOMPARE(reply.value(QStringLiteral("playbackStatus")).toString(), QStringLiteral("playing"));
    QCOMPARE(reply.value(QStringLiteral("currentSinger")).toString(), QStringLiteral("Ada"));
    QCOMPARE(reply.value(QStringLiteral("tempo")).toDouble(), 1.0);

    // A stop from a script does not wait for the protection armed on screen.
    state.setSafetyMode(true);
    state.setStartStopProtection(QStringLiteral("doubleClick"));
    state.activatePrimaryPlaybackControl();
    QVERIFY(state.armed());
    reply = state.local(QStringLiteral("stop"));
    QCOMPARE(reply.value(QStringLiteral("message")).toString(), QStringLiteral("Playback stopped"));
    QCOMPARE(state.playbackStatus(), QStringLiteral("stopped"));
    // The stop went past the armed control without using it up, so a press on screen is still
    // waiting for its second click.
    QVERIFY(state.armed());

    reply = state.local(QStringLiteral("playback_liveness"));
    QCOMPARE(reply.value(QStringLiteral("command")).toString(), QStringLiteral("playback_liveness"));
    QCOMPARE(reply.value(QStringLiteral("queueCount")).toInt(), 0);
    // An unknown name is answered with an error reply of its own and does not reach the transport.
    reply = state.local(QStringLiteral("no_such_command"));
    QCOMPARE(reply.value(QStringLiteral("statusCode")).toInt(), 400);
    QCOMPARE(reply.value(QStringLiteral("message")).toString(), QStringLiteral("Unknown local control command"));
  }

  void remoteCommands() {
    TransportProbe state;
    state.addSingerWithSongs(QStringLiteral("Ada"), {song(0)});
    state.setSafetyMode(true);
    state.setStartStopProtection(QStringLiteral("confirmation"));
    // From here this variable hides the song() helper, so the singer has to be queued above it.
    const QJsonObject song{{QStringLiteral("title"), QStringLiteral("Alpha")}};
    // Incomplete details are refused before a confirmation is asked for.
    QCOMPARE(state.remote(QStringLiteral("playback.play"), {}), QStringLiteral("rejected"));
    QCOMPARE(state.remote(QStringLiteral("playback.play"), song), QStringLiteral("confirmationRequired"));
    // While the question is open nothing starts.
    QCOMPARE(state.remote(QStringLiteral("playback.play"), song), QStringLiteral("confirmationRequired"));
    QCOMPARE(state.playbackStatus(), QStringLiteral("stopped"));
    // The confirmation carries out the start that the remote asked for; the remote does not have
    // to send it again.
    state.confirmPrimaryPlaybackAction();
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
    QCOMPARE(state.remote(QStringLiteral("playback.pause")), QStringLiteral("applied"));
    // The song is already paused, so a second pause is rejected and not reported as applied.
    QCOMPARE(state.remote(QStringLiteral("playback.pause")), QStringLiteral("rejected"));
    QCOMPARE(state.remote(QStringLiteral("playback.resume")), QStringLiteral("applied"));
    // Start and stop go through the protection, while pause and resume above were applied
    // directly.
    QCOMPARE(state.remote(QStringLiteral("playback.stop")), QStringLiteral("confirmationRequired"));
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
    // Cancelling drops the pending stop. The autoplay setting that follows needs no confirmation,
    // although safety mode is still on.
    state.cancelPrimaryPlaybackAction();
    QCOMPARE(state.remote(QStringLiteral("rotation.autoplay"), {{QStringLiteral("enabled"), true}}),
             QStringLiteral("applied"));
    QVERIFY(state.primaryPlaybackAutoplayMode());
  }
};

QTEST_MAIN(KaraokeTransportTest)
#include "tst_karaoke_transport.moc"
