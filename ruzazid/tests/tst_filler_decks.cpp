// The background-music decks on the operator state as the program builds
// it: the setters' stores, saves and signals, the deck transport and its
// fade-in timers, automatic crossfades with consumed tracks, the equaliser
// routes, and the opening-silence measurement of karaoke songs.
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <optional>
#include <thread>

#include "audio/audio_handoff.h"
#include "filler_deck_probe.h"
#include "media_fixture_files.h"

using namespace zarn::qtquick;

namespace {

// Checks the operator state's music decks, playlists, equaliser settings and opening-silence
// measurement with no deck player attached. The tests therefore report progress, track ends and
// errors to the state themselves, as the players would. The probe subclass opens up inherited
// members, so that a test can set up conditions directly and look at timers, caches and routes.
// Timers, track reads and measurements finish on the event loop, so a call is often followed by a
// bounded wait before its result is compared. Every test builds its own state after init() has
// prepared the settings home, and makes its media in a temporary folder.
class DeckProbe : public FillerDeckProbe {
 public:
  using FillerDeckProbe::FillerDeckProbe;
  // Hands out the state struct itself. A write through it bypasses the setters, so follow it with
  // resync(), as crossfaderWriteEndsTransition does.
  FillerState& music() { return filler_; }
  void resync() { syncFillerMembers(); }
  // An active timer means that a settings save is due but not yet done.
  bool saveTimerActive() const { return settingsSaveTimer_->isActive(); }
  QVariantAnimation* transition() const { return crossfadeAnimation_; }
  // The karaoke song as the preload holds it.
  void holdKaraokeSong(const QString& path, const QByteArray& bytes, const QString& cdgPath) {
    // The same path goes in as the current and as the preloaded song, so the held bytes belong to
    // the current song. The cdg path is just a name here: the tests never create that file.
    currentPath_ = path;
    loadedCdgPath_ = cdgPath;
    preloadedMediaPath_ = path;
    preloadedMediaBytes_ = bytes;
  }
  // Starts the measurement directly, without a change to the gap killer settings.
  void measureOpening() { prepareGapKiller(); }
  bool analysing() const { return gapKillerAnalysing_; }
  // Imitates a song start that waits for the measurement: the flag and the path are set by hand,
  // so a test can watch startHeld() for the release.
  void holdStart(const QString& path) {
    gapKillerStartPending_ = true;
    gapKillerPendingPath_ = path;
  }
  bool startHeld() const { return gapKillerStartPending_; }
  const QueuedPreloadCache& musicCache() const { return fillerPreloadCache_; }
};

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An MP3 of `silence` seconds of silence and then a 440 Hz tone, by ffmpeg.
bool makeOpening(const QString& path, double silence) {
  // Commas inside the expression are escaped because ffmpeg would otherwise read them as
  // separators between filters. The tone lasts two seconds after the silence: 1.2 s of silence
  // gives a 3.2 s file.
  const QString filter =
      QStringLiteral("aevalsrc=if(lt(t\\,%1)\\,0\\,0.5*sin(2*PI*440*t)):s=44100:d=%2").arg(silence).arg(silence + 2);
  // Blocks until ffmpeg ends. A missing program gives a negative code and a missing MP3 encoder a
  // non-zero one, so both return false and the callers skip their test.
  return QProcess::execute(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", filter, "-ac", "2",
                                                      "-c:a", "libmp3lame", "-b:a", "128k", path}) == 0;
}

// Small stand-in track files: the decks read them whole into memory.
QStringList makeTracks(const QTemporaryDir& dir, const QStringList& names) {
  // An empty list means that a file could not be created; no partial list is returned.
  QStringList paths;
  for (const QString& name : names) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) return {};
    // The content is not audio, which is enough because nothing in these tests decodes the tracks.
    // The size and the fill byte matter: decksPlayFromMemory and the cache test compare against
    // them.
    file.write(QByteArray(4096, 'x'));
    paths << QFileInfo(file).absoluteFilePath();
  }
  return paths;
}

// Where ffmpeg's silencedetect (at -60 dB) ends the opening silence, in ms.
std::optional<double> silenceDetectEnd(const QString& path) {
  QProcess ffmpeg;
  // silencedetect writes its findings to the error stream, so both streams are merged for
  // readAll() to see them.
  ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
  ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostats", "-hide_banner", "-i", path, "-af",
                                          "silencedetect=noise=-60dB:d=0.05", "-f", "null", "-"});
  // A timeout, a failed start and an error exit all end as no value, which the caller must not
  // mistake for a silence of 0 ms.
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return std::nullopt;
  const QString log = QString::fromUtf8(ffmpeg.readAll());
  // match() stops at the first silence_end, which is the end of the opening silence when the file
  // begins silent.
  const QRegularExpressionMatch end = QRegularExpression(QStringLiteral("silence_end: ([0-9.]+)")).match(log);
  if (!end.hasMatch()) return std::nullopt;
  // ffmpeg reports seconds and the state milliseconds: 1.2 becomes 1200.
  return end.captured(1).toDouble() * 1000;
}

}  // namespace

class FillerDecksTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(home_.prepare()); }
  // Qt Test runs this before every test function and again for every data row, so no row starts
  // from the event saved by the row before it.
  void init() {
    home_.forgetSavedEvent();
    QVERIFY(home_.prepare());
  }

  // Writing a value that is already set must emit no signal and start no save. The spies are
  // attached after construction, so signals from building the state are not counted.
  void unchangedWritesStaySilent() {
    DeckProbe state;
    QSignalSpy controls(&state, &ZarnQtQuickOperatorState::playbackControlsChanged);
    QSignalSpy changed(&state, &ZarnQtQuickOperatorState::changed);
    state.setFillerVolume(state.fillerVolume());
    // A step of 0.00001 counts as unchanged: the crossfader is compared with a tolerance, not bit
    // for bit.
    state.setFillerCrossfader(state.fillerCrossfader() + 0.00001);
    state.setFillerDeckAGain(state.fillerDeckAGain());
    state.setFillerFadeInSeconds(state.fillerFadeInSeconds());
    state.setFillerMode(state.fillerMode());
    state.setFillerTrackBehavior(state.fillerTrackBehavior());
    state.setShowFillerDeckEqualizer(state.showFillerDeckEqualizer());
    state.setGapKillerKeepSeconds(state.gapKillerKeepSeconds());
    QCOMPARE(controls.count(), 0);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!state.saveTimerActive());
  }

  // Out-of-range values are pulled to the nearest limit instead of being refused: volume 3 becomes
  // 1, a fade-out of 40 s becomes 12, and keep times of 25 and -3 become 10 and 0.
  void settersClampSaveAndReport() {
    DeckProbe state;
    state.setFillerVolume(0.8);
    QVERIFY(state.saveTimerActive());  // debounced, not saved at once
    QCOMPARE(state.fillerVolume(), 0.8);
    // The getter and the state struct must agree after a write through the setter.
    QCOMPARE(state.music().volume, 0.8);
    QCOMPARE(state.status(), QStringLiteral("Music volume 80%"));
    state.setFillerVolume(3);
    QCOMPARE(state.fillerVolume(), 1.0);
    state.setFillerFadeOutSeconds(40);
    QCOMPARE(state.fillerFadeOutSeconds(), 12.0);
    state.setGapKillerKeepSeconds(25);
    QCOMPARE(state.gapKillerKeepSeconds(), 10);
    state.setGapKillerKeepSeconds(-3);
    QCOMPARE(state.gapKillerKeepSeconds(), 0);
    // Each pass compares the enabled flag with the mode that was stored, not with the text passed
    // in, so the two must agree whatever the setter makes of the capitalised "Off".
    for (const char* mode : {"manual", "between", "Off", "continuous", "off"}) {
      state.setFillerMode(mode);
      QCOMPARE(state.fillerEnabled(), state.fillerMode() != QLatin1String("off"));
    }
    // With no track loaded, each deck shows its own placeholder title.
    QCOMPARE(state.fillerDeckATitle(), QStringLiteral("No Music track selected"));
    QCOMPARE(state.fillerDeckBTitle(), QStringLiteral("No queued deck B track"));
  }

  void crossfaderWriteEndsTransition() {
    QTemporaryDir dir;
    DeckProbe state;
    state.setTracks(makeTracks(dir, {"a.mp3", "b.mp3"}));
    // Ten seconds keep the crossfade running well past the 200 ms wait below, which covers just 2%
    // of it.
    state.setFillerAutoTransitionSeconds(10);
    state.loadFillerTrackToDeck(0, true);
    state.playPauseFillerDeckA();
    // Playing by hand marks the deck as manual, and a manual deck steps to the next track instead
    // of crossfading. Clearing the mark lets nextFillerTrack() start a transition.
    state.music().deckA.manual = false;
    state.resync();
    state.nextFillerTrack();
    QVERIFY(state.fillerAutomaticTransitionInProgress());
    QTest::qWait(200);
    const double reached = state.fillerCrossfader();
    QVERIFY(reached > -1.0);
    // Writes the value the crossfader already has. Outside a transition such a write does nothing,
    // but here it must still stop the animation, so the check for an unchanged value must not come
    // before that.
    state.setFillerCrossfader(reached);
    QVERIFY(!state.fillerAutomaticTransitionInProgress());
    QCOMPARE(state.transition()->state(), QAbstractAnimation::Stopped);
    // The crossfader stays where the operator left it and does not jump to the transition's end.
    QCOMPARE(state.fillerCrossfader(), reached);
  }

  void deckTransport() {
    QTemporaryDir dir;
    DeckProbe state;
    state.setTracks(makeTracks(dir, {"a.mp3", "b.mp3", "c.mp3"}));
    // The flag is true for deck A. Loading leaves the deck paused, not playing.
    state.loadFillerTrackToDeck(1, true);
    QCOMPARE(state.fillerDeckAIndex(), 1);
    QCOMPARE(state.fillerDeckATitle(), QStringLiteral("b.mp3"));
    QCOMPARE(state.fillerDeckAStatus(), QStringLiteral("paused"));

    // Deck B empty: play picks the next track after deck A's.
    state.playPauseFillerDeckB();
    QCOMPARE(state.fillerDeckBIndex(), 2);
    QCOMPARE(state.fillerDeckBStatus(), QStringLiteral("fadingIn"));
    // The step from fadingIn to playing comes from a timer, so it needs the event loop even with
    // the default fade-in time.
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckBStatus() == QLatin1String("playing"); }, 500));

    state.ejectFillerDeck(false);
    QCOMPARE(state.fillerDeckBIndex(), -1);
    QCOMPARE(state.fillerDeckBStatus(), QStringLiteral("idle"));
    QCOMPARE(state.fillerDeckBTitle(), QStringLiteral("No queued deck B track"));

    // A hand-played deck steps instead of crossfading.
    state.playPauseFillerDeckA();
    // Deck A was started by hand, so it moves from track 1 to track 2 itself and deck B is not
    // used.
    state.nextFillerTrack();
    QVERIFY(!state.fillerAutomaticTransitionInProgress());
    QCOMPARE(state.fillerDeckAIndex(), 2);

    // A player's error sets the deck to idle and puts the deck's letter and the reason on the
    // status line.
    state.reportFillerError(true, QStringLiteral("no device"));
    QCOMPARE(state.fillerDeckAStatus(), QStringLiteral("idle"));
    QCOMPARE(state.status(), QStringLiteral("Music deck A error: no device"));
  }

  // Each fade-in ends by a timer that may fire after the deck has moved on. A timer left from an
  // earlier fade-in must change nothing.
  void newerFadeInIsNotCutShort() {
    QTemporaryDir dir;
    DeckProbe state;
    state.setTracks(makeTracks(dir, {"a.mp3"}));
    state.setFillerFadeInSeconds(0.4);
    state.playPauseFillerDeckA();  // fade-in until 400 ms
    QTest::qWait(250);
    state.playPauseFillerDeckA();  // pause
    state.playPauseFillerDeckA();  // a new fade-in until 650 ms
    QTest::qWait(250);             // past the first fade's end
    // About 500 ms have passed: the first fade's end at 400 ms is over and the second's at 650 ms
    // is still to come. A deck that is already playing here was cut short by the old timer.
    QCOMPARE(state.fillerDeckAStatus(), QStringLiteral("fadingIn"));
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAStatus() == QLatin1String("playing"); }, 1000));

    // A fade-in ending after a pause leaves the deck paused.
    state.playPauseFillerDeckA();
    state.setFillerFadeInSeconds(0.1);
    state.playPauseFillerDeckA();
    state.playPauseFillerDeckA();
    // Waits past the 100 ms fade-in, so its timer has had time to fire on the paused deck.
    QTest::qWait(200);
    QCOMPARE(state.fillerDeckAStatus(), QStringLiteral("paused"));
  }

  // The track that fades out is marked as consumed once, although two events end it: the end of
  // the crossfade and the later report that the deck has drained.
  void automaticCrossfadeConsumesOnce() {
    QTemporaryDir dir;
    const QStringList tracks = makeTracks(dir, {"a.mp3", "b.mp3", "c.mp3"});
    DeckProbe state;
    state.setTracks(tracks);
    state.setFillerTrackBehavior(QStringLiteral("delete"));
    state.setFillerMode(QStringLiteral("continuous"));
    // An automatic crossfade starts half this time before the track's end and lasts as long: with
    // 0.4 s, the last 200 ms.
    state.setFillerAutoTransitionSeconds(0.4);
    state.toggleFillerAutoplay();
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAStatus() == QLatin1String("playing"); }, 500));
    QCOMPARE(state.fillerDeckAIndex(), 0);

    // 10000 - 9900 leaves 100 ms, less than the 200 ms limit, so this one report starts the
    // crossfade.
    state.updateFillerDeckProgress(true, 9900, 10000);  // inside the last 200 ms
    QVERIFY(state.fillerAutomaticTransitionInProgress());
    // Deck B goes straight to playing, without fadingIn, because the crossfader already brings its
    // level up.
    QCOMPARE(state.fillerDeckBStatus(), QStringLiteral("playing"));
    const int deckB = state.fillerDeckBIndex();
    // Deck A drains only after the crossfade's end.
    QVERIFY(QTest::qWaitFor([&] { return !state.fillerAutomaticTransitionInProgress(); }, 1000));
    QCOMPARE(state.fillerCrossfader(), 1.0);
    QCOMPARE(state.fillerDeckAStatus(), QStringLiteral("paused"));
    QCOMPARE(state.music().consumedA, FillerConsumedSet({tracks.at(0)}));
    // The late end of deck A must neither advance deck B nor consume the track a second time.
    state.finishFillerDeck(true);
    QCOMPARE(state.fillerDeckBIndex(), deckB);
    QCOMPARE(state.fillerDeckBStatus(), QStringLiteral("playing"));
    QCOMPARE(state.fillerDeckAIndex(), 0);
    QCOMPARE(state.music().consumedA.size(), 1);

    // Back from B to A: the destination finishing first ends the crossfade.
    state.updateFillerDeckProgress(false, 9900, 10000);
    QVERIFY(state.fillerAutomaticTransitionInProgress());
    state.finishFillerDeck(false);  // the source: left to the crossfade's end
    QVERIFY(state.fillerAutomaticTransitionInProgress());
    // Deck A is now the destination. When it runs out, the transition ends at once instead of
    // running its full time.
    state.finishFillerDeck(true);
    QVERIFY(!state.fillerAutomaticTransitionInProgress());
  }

  // The steps build on one another: the playlists, the track order and deck A's track carry over
  // from one block to the next, so inserting a step changes the indexes expected further down.
  void playlistEdits() {
    QTemporaryDir dir;
    QStringList files;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
      QFile file(dir.filePath(QLatin1String(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
      // These three letters are enough for the check on added files to accept them.
      file.write("ID3");
      files << QFileInfo(file).absoluteFilePath();
    }
    DeckProbe state;
    state.addFillerFolder(QUrl::fromLocalFile(dir.path()).toString());
    // Files are checked in the background, so the tracks appear some time after the call. The
    // status line is printed if they do not.
    QVERIFY2(QTest::qWaitFor([&] { return state.fillerTracks().size() == 4; }, 5000), qPrintable(state.status()));
    QCOMPARE(state.fillerTracks(), files);
    QCOMPARE(state.fillerMode(), QStringLiteral("manual"));

    // A check that ends after the playlist changed adds nothing anywhere.
    state.createFillerPlaylist(QStringLiteral("Party"));
    state.addFillerTrack(files.at(0));
    // Switches playlist while the check of the added track may still be running. Its result must
    // reach neither the new playlist nor the one it was meant for.
    state.selectFillerPlaylist(QStringLiteral("Default"));
    QTest::qWait(300);
    QCOMPARE(state.fillerTracks().size(), 4);
    state.selectFillerPlaylist(QStringLiteral("Party"));
    QVERIFY(state.fillerTracks().isEmpty());
    // A name already taken is refused and the playlist keeps its own.
    state.renameFillerPlaylist(QStringLiteral("Default"));
    QCOMPARE(state.status(), QStringLiteral("A Music playlist with that name already exists"));
    QCOMPARE(state.fillerPlaylistName(), QStringLiteral("Party"));
    state.createFillerPlaylist(QStringLiteral("Default"));  // selects it
    QCOMPARE(state.fillerTracks().size(), 4);
    // Selecting a playlist with tracks also queues one on deck B.
    QVERIFY(state.fillerDeckBIndex() >= 0);

    // Removing deck A's track stops both decks and gives deck A the track
    // that moved into its place.
    state.loadFillerTrackToDeck(1, true);
    state.playPauseFillerDeckA();
    // Removing b leaves a, c, d, so index 1 now holds c, which is files.at(2).
    state.removeFillerTrack(1);
    QCOMPARE(state.fillerTracks().size(), 3);
    QCOMPARE(state.fillerDeckAPath(), files.at(2));
    QCOMPARE(state.fillerDeckAStatus(), QStringLiteral("idle"));

    // The order becomes c, a, d. Deck A still holds c although c moved from index 1 to 0: the deck
    // follows its track, not the index.
    state.moveFillerTrack(0, 1);
    QCOMPARE(state.fillerTracks().at(1), files.at(0));
    QCOMPARE(state.fillerDeckAPath(), files.at(2));

    // Shuffle off puts back the order from before shuffling; deck A keeps its track.
    const QStringList before = state.fillerTracks();
    state.setFillerShuffle(true);
    // Compared as sets, because a shuffle may give any order, even the one before it.
    QCOMPARE(QSet<QString>(state.fillerTracks().cbegin(), state.fillerTracks().cend()),
             QSet<QString>(before.cbegin(), before.cend()));
    state.setFillerShuffle(false);
    QCOMPARE(state.fillerTracks(), before);
    QCOMPARE(state.fillerDeckAPath(), files.at(2));
  }

  void decksPlayFromMemory() {
    QTemporaryDir dir;
    QStringList tracks = makeTracks(dir, {"a.mp3", "b.mp3", "c.mp3"});
    // A sparse 300 MB file: never read into memory.
    const QString huge = dir.filePath(QStringLiteral("huge.mp3"));
    {
      QFile file(huge);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // resize() sets the length without writing data, so the file takes hardly any disk space on
      // file systems with sparse files.
      QVERIFY(file.resize(300LL * 1000 * 1000));
    }
    tracks << huge;
    DeckProbe state;
    state.setTracks(tracks);
    QSignalSpy sources(&state, &ZarnQtQuickOperatorState::fillerMediaSourceChanged);
    state.loadFillerTrackToDeck(0, true);
    // The file is read in the background. Until the bytes are there, both the device and the URL
    // stay empty, so nothing can begin to play from disk.
    QCOMPARE(state.fillerDeckAMediaDevice(), nullptr);
    QVERIFY(state.fillerDeckAMediaUrl().isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAMediaDevice() != nullptr; }, 5000));
    // The URL names the track, while the bytes come from the memory device.
    QCOMPARE(state.fillerDeckAMediaUrl(), QUrl::fromLocalFile(tracks.at(0)));
    QCOMPARE(sources.last().at(0).toBool(), true);
    QCOMPARE(state.fillerDeckAMediaDevice()->readAll(), QByteArray(4096, 'x'));

    // The next tracks are read ahead: deck B's then loads from the cache at once.
    QVERIFY(QTest::qWaitFor([&] { return state.pendingMediaJobs() == 0; }, 5000));
    state.loadFillerTrackToDeck(2, false);
    // Checked without a wait: the device must be set within the load call itself, which a cached
    // track allows and a fresh read does not.
    QVERIFY(state.fillerDeckBMediaDevice() != nullptr);

    state.loadFillerTrackToDeck(3, true);
    // An oversized file is refused with the reason "size" and the deck returns to idle, with no
    // fallback to playing from disk.
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAStatus() == QLatin1String("idle"); }, 5000));
    QCOMPARE(state.status(), QStringLiteral("Music deck A error: Could not load media without disk streaming: size"));
    QCOMPARE(state.fillerDeckAMediaDevice(), nullptr);
  }

  void deckEqualizerReachesRouteHalved() {
    DeckProbe state;
    QSignalSpy equalizer(&state, &ZarnQtQuickOperatorState::equalizerChanged);
    // In the equaliser calls and deckRoute(), false means deck A and true deck B, the reverse of
    // the transport calls.
    state.setFillerDeckEqualizerBandGain(false, 3, 6);
    QCOMPARE(state.fillerDeckAEqualizerGains().at(3).toDouble(), 6.0);
    // The route gets half the displayed gain: 6 dB on screen is 3 dB in the route.
    QCOMPARE(state.deckRoute(false)->handoff().control().gains[3], 3.0);
    QVERIFY(state.fillerEqualizerRouteEnabled());
    QVERIFY(equalizer.count() > 0);

    state.setFillerDeckEqualizerBandGain(true, 0, 10);
    // The shift is limited as a whole, so that the bands keep their distances. Band 0 at 10 dB has
    // 2 dB left below the 12 dB limit, so a shift of 5 moves every band by 2: 10 becomes 12 and 0
    // becomes 2.
    state.shiftFillerDeckEqualizerBands(true, 5);
    QCOMPARE(state.fillerDeckBEqualizerGains().at(0).toDouble(), 12.0);
    QCOMPARE(state.fillerDeckBEqualizerGains().at(1).toDouble(), 2.0);
    QCOMPARE(state.status(), QStringLiteral("Deck B EQ bands shifted by 2.0 dB"));

    state.setFillerDeckEqualizerLocked(true, true);
    QCOMPARE(QSettings().value(QStringLiteral("equalizer/musicDeckBLocked")).toBool(), true);
    // A locked equaliser ignores the reset, so band 0 stays at 12.
    state.resetFillerDeckEqualizer(true);
    QCOMPARE(state.fillerDeckBEqualizerGains().at(0).toDouble(), 12.0);
    state.setFillerDeckEqualizerLocked(true, false);
    state.resetFillerDeckEqualizer(true);
    // Both decks have to be flat before the route is switched off; deck A still had its 6 dB band.
    state.resetFillerDeckEqualizer(false);
    QVERIFY(!state.fillerEqualizerRouteEnabled());
  }

  void openingSilenceOffsets_data() {
    QTest::addColumn<double>("silence");
    QTest::addColumn<int>("keep");
    QTest::addColumn<double>("expected");
    // 1200 ms of silence less the 1000 ms kept starts the song at 200 ms. In the next row 1200 -
    // 2000 is negative and becomes 0, and in the last 250 ms is too short to be cut at all.
    QTest::newRow("1.2 s, keep 1") << 1.2 << 1 << 200.0;
    QTest::newRow("1.2 s, keep 2") << 1.2 << 2 << 0.0;
    QTest::newRow("250 ms") << 0.25 << 0 << 0.0;
  }
  void openingSilenceOffsets() {
    QFETCH(double, silence);
    QFETCH(int, keep);
    QFETCH(double, expected);
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    if (!makeOpening(song, silence)) QSKIP("ffmpeg cannot make MP3 files here");
    DeckProbe state;
    state.holdKaraokeSong(song, readAll(song), dir.filePath(QStringLiteral("song.cdg")));
    // Set before the gap killer is enabled, because a changed keep time restarts a running
    // measurement.
    state.setGapKillerKeepSeconds(keep);
    // Enabling starts the measurement in the background, so analysing() is already true on the
    // next line.
    state.setGapKillerEnabled(true);
    QVERIFY(state.analysing());
    QVERIFY(QTest::qWaitFor([&] { return !state.analysing(); }, 10000));
    // MP3 encoders add a short priming delay before the audio.
    QVERIFY2(std::abs(state.gapKillerStartMilliseconds() - expected) <= 60,
             qPrintable(QString::number(state.gapKillerStartMilliseconds())));
  }

  // The measured start against ffmpeg's own silence detection on the same
  // file: the sound begins where silencedetect ends the silence, less the
  // lead-in kept; an opening under 300 ms or over 30 s starts at 0.
  void openingSilenceMatchesSilenceDetect_data() {
    QTest::addColumn<double>("silence");
    QTest::addColumn<int>("keep");
    QTest::newRow("1.2 s, keep 0") << 1.2 << 0;
    QTest::newRow("1.2 s, keep 1") << 1.2 << 1;
    QTest::newRow("250 ms") << 0.25 << 0;
    QTest::newRow("31 s") << 31.0 << 0;
  }
  void openingSilenceMatchesSilenceDetect() {
    QFETCH(double, silence);
    QFETCH(int, keep);
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    if (!makeOpening(song, silence)) QSKIP("ffmpeg cannot make MP3 files here");
    const std::optional<double> detected = silenceDetectEnd(song);
    QVERIFY(detected);
    // The rule under test, worked out from ffmpeg's figure: 1200 ms with 1 s kept gives 200, while
    // 250 ms and 31 s lie outside the limits and give 0.
    const double expected =
        *detected >= 300 && *detected < 30000 ? std::max(0.0, *detected - keep * 1000.0) : 0.0;
    DeckProbe state;
    state.holdKaraokeSong(song, readAll(song), dir.filePath(QStringLiteral("song.cdg")));
    state.setGapKillerKeepSeconds(keep);
    state.setGapKillerEnabled(true);
    QVERIFY(QTest::qWaitFor([&] { return !state.analysing(); }, 20000));
    // The tolerance is tighter than the 60 ms above because both sides measure the same encoded
    // file, so the encoder's delay is in both.
    QVERIFY2(std::abs(state.gapKillerStartMilliseconds() - expected) <= 10,
             qPrintable(QStringLiteral("%1 against %2").arg(state.gapKillerStartMilliseconds()).arg(expected)));
  }

  // Seventeen tracks: the sixteen upcoming ones are held, and moving on
  // lets the one left behind go for the one now due.
  void musicCacheHoldsTheUpcomingSixteen() {
    QTemporaryDir dir;
    QStringList names;
    // Two digits with a leading zero: t00.mp3 to t16.mp3.
    for (int n = 0; n < 17; ++n) names << QStringLiteral("t%1.mp3").arg(n, 2, 10, QLatin1Char('0'));
    const QStringList tracks = makeTracks(dir, names);
    DeckProbe state;
    state.setTracks(tracks);
    state.loadFillerTrackToDeck(0, true);
    // With deck A on track 0 the cache holds tracks 0 to 15, so the seventeenth, index 16, has to
    // stay out.
    QVERIFY(QTest::qWaitFor([&] { return state.pendingMediaJobs() == 0 && state.musicCache().count() == 16; }, 5000));
    QVERIFY(!state.musicCache().contains(tracks.at(16)));
    QCOMPARE(state.musicCache().totalBytes(), 16 * 4096);

    // From track 2 the sixteen are 2 to 16 and then 0, so track 1 is dropped and track 16 is read.
    state.loadFillerTrackToDeck(2, true);
    QVERIFY(QTest::qWaitFor([&] { return state.pendingMediaJobs() == 0 && state.musicCache().contains(tracks.at(16)); },
                            5000));
    QCOMPARE(state.musicCache().count(), 16);
    // Deck A's track and the fifteen after it, wrapping round to the first.
    QVERIFY(state.musicCache().contains(tracks.at(0)));
    QVERIFY(!state.musicCache().contains(tracks.at(1)));
  }

  // A deck's track that grows while it is read into memory is refused, not
  // played half-read.
  void trackGrowingWhileReadIsRefused() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("growing.mp3"));
    {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      // 96 MiB keep the read going long enough for the file to grow during it, yet stay below the
      // size refused in decksPlayFromMemory. The expected reason is therefore "changed" and not
      // "size".
      QVERIFY(out.write(QByteArray(96 * 1024 * 1024, 'g')) > 0);
    }
    DeckProbe state;
    state.setTracks({file});
    // The writer starts before the load, so the file is already growing when the read begins.
    fixture::GrowingFile writer(file);
    state.loadFillerTrackToDeck(0, true);
    // The result is kept and checked after the writer has stopped, because a failing QVERIFY
    // returns from the test at once.
    const bool refused = QTest::qWaitFor([&] { return state.fillerDeckAStatus() == QLatin1String("idle") &&
                                                      state.status().contains(QLatin1String("disk streaming")); },
                                         20000);
    writer.stop();
    QVERIFY(refused);
    QCOMPARE(state.status(), QStringLiteral("Music deck A error: Could not load media without disk streaming: changed"));
    QCOMPARE(state.fillerDeckAMediaDevice(), nullptr);
  }

  // A song start may wait for the measurement, so each way a measurement can end or fail to begin
  // must let that start go.
  void openingSilenceNeverHangsAStart() {
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    if (!makeOpening(song, 1.2)) QSKIP("ffmpeg cannot make MP3 files here");
    DeckProbe state;
    state.holdKaraokeSong(song, readAll(song), dir.filePath(QStringLiteral("song.cdg")));
    state.setGapKillerEnabled(true);
    QVERIFY(state.analysing());
    // A changed keep time cancels the running measurement; only the new one counts.
    state.setGapKillerKeepSeconds(2);
    QVERIFY(state.analysing());
    QVERIFY(QTest::qWaitFor([&] { return !state.analysing(); }, 10000));
    // The new keep time of 2 s is longer than the 1.2 s of silence, so nothing is cut.
    QCOMPARE(state.gapKillerStartMilliseconds(), 0.0);

    // No bytes held: nothing will measure, so a held start is let go at once.
    state.holdKaraokeSong(song, QByteArray(), dir.filePath(QStringLiteral("song.cdg")));
    state.holdStart(song);
    state.measureOpening();
    QVERIFY(!state.analysing());
    // The release may come through the event loop, so it gets up to a second although nothing is
    // being measured.
    QVERIFY(QTest::qWaitFor([&] { return !state.startHeld(); }, 1000));
  }

 private:
  OperatorStateTestHome home_;
};

// The moc include below is needed because the Q_OBJECT class is declared in this source file;
// without it the class's meta-object code would be missing at link time.
QTEST_MAIN(FillerDecksTest)
#include "tst_filler_decks.moc"
