// The background-music deck players over the operator state, played in
// real time through the offline output: they follow the deck statuses,
// report progress and the drained end of a track, ramp and time fades, set
// the route volume, and hand the music back after a karaoke song.
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include "audio/zarn_media_decoder.h"
#include "music/zarn_filler_deck_player.h"
#include "filler_deck_probe.h"
#include "outside_tools.h"

using namespace zarn::qtquick;

namespace {

class DeckProbe : public FillerDeckProbe {
 public:
  using FillerDeckProbe::FillerDeckProbe;
  // What the karaoke transport does when a song starts and stops.
  void karaokeStarts() {
    fadeFillerForRuzazid();
    publishPlaybackControlState();
  }
  void karaokeStops() { resumeFillerAfterRuzazid(); }
};

// A stereo 32-bit float WAV of a sine at `hz`, peak `amplitude`, made by sox.
bool makeTone(const QString& path, double hz, double seconds, double amplitude = 0.5) {
  return zarn::testing::runTool(QStringLiteral("/usr/bin/sox"),
                                {"-n", "-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32", path, "synth",
                                 QString::number(seconds), "sine", QString::number(hz), "vol",
                                 QString::number(amplitude)});
}

// Seconds of audio in the mix whose left channel is above -40 dBFS.
double soundingSeconds(const QByteArray& mixed, int rate) {
  const auto* samples = reinterpret_cast<const float*>(mixed.constData());
  const qsizetype frames = mixed.size() / 8;
  const int window = rate / 100;
  int loud = 0;
  for (qsizetype start = 0; start + window <= frames; start += window) {
    double peak = 0;
    for (int i = 0; i < window; ++i) peak = std::max(peak, std::fabs(double(samples[(start + i) * 2])));
    if (peak > 0.01) ++loud;
  }
  return loud / 100.0;
}

}  // namespace

class FillerDeckPlayersTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.prepare());
    if (!zarn::testing::haveTool(QStringLiteral("/usr/bin/sox"))) QSKIP("sox is not installed");
    QVERIFY(media_.isValid());
    QVERIFY(makeTone(media_.filePath(QStringLiteral("short.wav")), 440, 1.5));
    QVERIFY(makeTone(media_.filePath(QStringLiteral("long.wav")), 440, 8));
  }
  void init() {
    home_.forgetSavedEvent();
    QVERIFY(home_.prepare());
    output_ = installRealTimeOfflineOutput();
  }
  void cleanup() { zarn::audio::setDefaultAudioOutputBackend(nullptr); }

  void deckFader_data() {
    QTest::addColumn<double>("crossfader");
    QTest::addColumn<QString>("curve");
    QTest::addColumn<bool>("follows");
    QTest::addColumn<double>("deckA");
    QTest::addColumn<double>("deckB");
    QTest::addRow("all A") << -1.0 << "equalPower" << true << 1.0 << 0.0;
    QTest::addRow("all B") << 1.0 << "linear" << true << 0.0 << 1.0;
    QTest::addRow("centre, equal power") << 0.0 << "equalPower" << true << std::sqrt(0.5) << std::sqrt(0.5);
    QTest::addRow("centre, linear") << 0.0 << "linear" << true << 0.5 << 0.5;
    QTest::addRow("unknown curve is equal power") << 0.0 << "steep" << true << std::sqrt(0.5) << std::sqrt(0.5);
    QTest::addRow("beyond +1 is clamped") << 3.0 << "linear" << true << 0.0 << 1.0;
    QTest::addRow("off the crossfader") << 1.0 << "linear" << false << 1.0 << 1.0;
  }
  void deckFader() {
    QFETCH(double, crossfader);
    QFETCH(QString, curve);
    QFETCH(bool, follows);
    QFETCH(double, deckA);
    QFETCH(double, deckB);
    QVERIFY(std::abs(fillerDeckFader(true, crossfader, curve, follows) - deckA) < 1e-9);
    QVERIFY(std::abs(fillerDeckFader(false, crossfader, curve, follows) - deckB) < 1e-9);
  }

  // A track plays from memory, reports its progress every 100 ms, and is
  // heard to its end once: the deck hears of the end after the route
  // drained, and a finished track is not started again.
  void playsReportsAndFinishesOnce() {
    DeckProbe state;
    state.setTracks({media_.filePath(QStringLiteral("short.wav"))});
    state.setFillerVolume(1);
    ZarnFillerDeckPlayers players(state, false);
    ZarnFillerDeckPlayer& deck = *players.deck(true);
    QCOMPARE(deck.objectName(), QStringLiteral("fillerMediaPlayerA"));
    QSignalSpy progress(&state, &ZarnQtQuickOperatorState::fillerProgressChanged);

    state.playPauseFillerDeckA();
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAPositionMilliseconds() > 600; }, 5000));
    QVERIFY(players.progressRunning());
    QCOMPARE(state.fillerDeckAStatus(), QStringLiteral("playing"));
    QVERIFY(std::abs(state.fillerDeckADurationMilliseconds() - 1500) < 30);
    // Both decks on every tick, ten ticks a second.
    progress.clear();
    QTest::qWait(500);
    QVERIFY2(progress.count() >= 8 && progress.count() <= 12, qPrintable(QString::number(progress.count())));
    QVERIFY(qFuzzyCompare(deck.outputVolume(), state.appOutputGain() * fillerDeckFader(true, state.fillerCrossfader(),
                                                                                       state.fillerCrossfaderCurve(), true)));

    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAStatus() == QLatin1String("paused"); }, 5000));
    QVERIFY(deck.reachedEnd());
    QCOMPARE(state.status(), QStringLiteral("Music deck finished"));
    QTest::qWait(300);
    QVERIFY(!players.progressRunning());
    QCOMPARE(deck.fadeLevel(), 0.0);
    // Played once, all of it.
    const double heard = soundingSeconds(output_->mixed(), 48000);
    QVERIFY2(std::abs(heard - 1.5) < 0.06, qPrintable(QString::number(heard)));

    // Play again: a fresh request starts the track from its beginning.
    state.playPauseFillerDeckA();
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAPositionMilliseconds() > 200; }, 5000));
    QVERIFY(!deck.reachedEnd());
    QVERIFY(state.fillerDeckAPositionMilliseconds() < 1000);
  }

  // A fade-out lasts at least a second, whatever else the state announces
  // meanwhile, then pauses the deck; the deck resumes where it paused. A
  // dragged volume control makes a fade jump to its end.
  void fadeOutTimesAndRamps() {
    DeckProbe state;
    state.setTracks({media_.filePath(QStringLiteral("long.wav"))});
    state.setFillerVolume(1);
    state.setFillerFadeOutSeconds(0.4);
    ZarnFillerDeckPlayers players(state, false);
    ZarnFillerDeckPlayer& deck = *players.deck(true);
    state.playPauseFillerDeckA();
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAPositionMilliseconds() > 500; }, 5000));
    const double full = deck.outputVolume();
    QVERIFY(full > 0);

    QElapsedTimer clock;
    state.playPauseFillerDeckA();
    clock.start();
    QCOMPARE(state.fillerDeckAStatus(), QStringLiteral("fadingOut"));
    QTest::qWait(250);
    state.announceChange();
    QTest::qWait(250);
    state.announceChange();
    const double halfway = deck.outputVolume();
    QVERIFY2(halfway > 0.3 * full && halfway < 0.7 * full, qPrintable(QString::number(halfway / full)));
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAStatus() == QLatin1String("paused"); }, 3000));
    QVERIFY2(clock.elapsed() >= 950 && clock.elapsed() < 1300, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(deck.fadeLevel(), 0.0);
    QCOMPARE(deck.decoder()->playbackState(), ZarnMediaDecoder::PausedState);
    QCOMPARE(output_->mixed().size() > 0, true);
    const double pausedAt = double(deck.position());
    QVERIFY(pausedAt > 1000);

    // Resuming: no fade-in time, so full level at once, from the same place.
    state.playPauseFillerDeckA();
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAStatus() == QLatin1String("playing"); }, 1000));
    QCOMPARE(deck.fadeLevel(), 1.0);
    QTest::qWait(300);
    QVERIFY2(double(deck.position()) >= pausedAt && double(deck.position()) < pausedAt + 700,
             qPrintable(QString::number(deck.position())));

    deck.setVolumeEditing(true);
    state.playPauseFillerDeckA();
    QCOMPARE(state.fillerDeckAStatus(), QStringLiteral("fadingOut"));
    QCOMPARE(deck.fadeLevel(), 0.0);
    QCOMPARE(deck.outputVolume(), 0.0);
  }

  // A seek resets the route and reports the new place at once; an ejected
  // deck stops and rewinds.
  void seekAndEject() {
    DeckProbe state;
    state.setTracks({media_.filePath(QStringLiteral("long.wav"))});
    ZarnFillerDeckPlayers players(state, false);
    ZarnFillerDeckPlayer& deck = *players.deck(true);
    state.playPauseFillerDeckA();
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAPositionMilliseconds() > 200; }, 5000));
    deck.seek(6000);
    QCOMPARE(state.fillerDeckAPositionMilliseconds(), 6000.0);
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAPositionMilliseconds() > 6200; }, 3000));
    QVERIFY(state.fillerDeckAPositionMilliseconds() < 7000);

    state.ejectFillerDeck(true);
    QCOMPARE(deck.decoder()->playbackState(), ZarnMediaDecoder::StoppedState);
    QCOMPARE(deck.position(), 0);
    QCOMPARE(deck.decoder()->mediaStatus(), ZarnMediaDecoder::NoMedia);
    QVERIFY(!players.progressRunning());
  }

  // A karaoke song fades the music out and pauses it; when the song stops
  // the music comes back on the same deck, from where it paused. A deck the
  // operator plays by hand is left alone both ways.
  void karaokeHandsMusicBack() {
    DeckProbe state;
    state.setTracks({media_.filePath(QStringLiteral("long.wav")), media_.filePath(QStringLiteral("short.wav"))});
    state.setMode(QStringLiteral("between"));
    ZarnFillerDeckPlayers players(state, false);
    ZarnFillerDeckPlayer& deck = *players.deck(true);
    state.toggleFillerAutoplay();
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAPositionMilliseconds() > 500; }, 5000));

    state.karaokeStarts();
    QCOMPARE(state.fillerDeckAStatus(), QStringLiteral("fadingOut"));
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAStatus() == QLatin1String("paused"); }, 3000));
    const double pausedAt = double(deck.position());

    state.karaokeStops();
    QCOMPARE(state.status(), QStringLiteral("Music playing between singers: long.wav"));
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAStatus() == QLatin1String("playing"); }, 1000));
    QCOMPARE(state.fillerDeckBStatus(), QStringLiteral("idle"));
    QTest::qWait(300);
    QVERIFY2(double(deck.position()) >= pausedAt && double(deck.position()) < pausedAt + 700,
             qPrintable(QString::number(deck.position())));

    // By hand: pause and play deck A, then a karaoke song comes and goes.
    state.playPauseFillerDeckA();
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAStatus() == QLatin1String("paused"); }, 3000));
    state.playPauseFillerDeckA();
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAStatus() == QLatin1String("playing"); }, 1000));
    state.karaokeStarts();
    QCOMPARE(state.fillerDeckAStatus(), QStringLiteral("playing"));
    state.playPauseFillerDeckA();
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAStatus() == QLatin1String("paused"); }, 3000));
    const QString before = state.status();
    state.karaokeStops();
    QCOMPARE(state.fillerDeckAStatus(), QStringLiteral("paused"));
    QCOMPARE(state.status(), before);
  }

  // Bytes that do not decode: the player's error reaches the deck, which
  // goes back to idle with the decoder's reason on the status line.
  void undecodableTrackIsReported() {
    const QString junk = media_.filePath(QStringLiteral("junk.mp3"));
    QVERIFY(zarn::testing::writeBytes(junk, QByteArray(4096, 'x')));
    DeckProbe state;
    state.setTracks({junk});
    ZarnFillerDeckPlayers players(state, false);
    state.playPauseFillerDeckA();
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAStatus() == QLatin1String("idle"); }, 5000));
    QVERIFY2(state.status().startsWith(QLatin1String("Music deck A error")), qPrintable(state.status()));
    QVERIFY(!players.progressRunning());
  }

  // The interface self-test loads no media, yet statuses, fades and
  // progress still run.
  void smokeModeLoadsNothing() {
    DeckProbe state;
    state.setTracks({media_.filePath(QStringLiteral("long.wav"))});
    ZarnFillerDeckPlayers players(state, true);
    state.playPauseFillerDeckA();
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAStatus() == QLatin1String("playing"); }, 1000));
    QVERIFY(players.progressRunning());
    QTest::qWait(300);
    QCOMPARE(players.deck(true)->decoder()->mediaStatus(), ZarnMediaDecoder::NoMedia);
    QCOMPARE(state.fillerDeckAPositionMilliseconds(), 0.0);
    QCOMPARE(output_->portsOpened(), 0);
  }

 private:
  OperatorStateTestHome home_;
  QTemporaryDir media_;
  std::shared_ptr<zarn::audio::OfflineAudioOutputBackend> output_;
};

QTEST_MAIN(FillerDeckPlayersTest)
#include "tst_filler_deck_players.moc"
