// The operator's sound controls as the routes receive them: equaliser
// bands, lock, shift and singer profiles; track and music effects with
// patterns, beat follower and tap tempo; volumes and fades; the output
// device rows. The routes play through the offline port; the effects clock
// is stepped by hand.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSettings>
#include <QtTest>

#include <cmath>
#include <memory>

#include "audio/equalizer_profile.h"
#include "audio/offline_audio_output_backend.h"
#include "operator_state_probe.h"

namespace {

using zarn::audio::AudioOutputDevice;
using zarn::audio::OfflineAudioOutputBackend;

// Drives an operator state through its setters and compares what comes out: the getters, the
// status line, the signals and the control snapshots held by the main route and the two deck
// routes. Cases that need a state build their own Fixture, whose clock moves only when the case
// changes it, so fades, patterns and tempo never depend on real time. The offline backend and the
// settings store are shared; the backend is installed once before the first case, and the store is
// emptied before each one. Band lists hold fifteen gains, indexed from 0.
QVariantList gainsWith(int band, double value) {
  QVariantList gains(15, 0.0);
  gains[band] = value;
  return gains;
}

// The clock callback keeps this object's address, so a Fixture has to stay where it was built. The
// time is declared before the state and is therefore destroyed after it, which keeps the callback
// valid while the state is torn down.
struct Fixture {
  // Milliseconds. Cases move it forward by adding to it or set it to an absolute moment.
  qint64 now = 1000000;
  std::unique_ptr<OperatorStateProbe> state;
  Fixture() {
    state = std::make_unique<OperatorStateProbe>();
    state->setEffectsClock([this] { return now; });
  }
  // Returns a copy of the controls as they are now, so call it again after each change instead of
  // keeping an old result.
  const zarn::audio::AudioControlSnapshot main() const { return state->mainRoute()->handoff().control(); }
  const zarn::audio::AudioControlSnapshot deck(bool b) const { return state->deckRoute(b)->handoff().control(); }
};

class SoundControlsTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  // Kept here as well as being installed as the default, so that a case can swap the device list
  // under a living state.
  std::shared_ptr<OfflineAudioOutputBackend> backend_;

 private slots:
  void initTestCase() {
    // QSettings built without arguments finds its store by these two names. They must be set
    // before the first init, whose clear() would otherwise empty some other store.
    QCoreApplication::setOrganizationName(QStringLiteral("Zarn"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid sound controls test"));
    // If this check fails, Qt Test runs none of the cases, so nothing is written without a
    // prepared home.
    QVERIFY(home_.prepare());
    backend_ = std::make_shared<OfflineAudioOutputBackend>();
    zarn::audio::setDefaultAudioOutputBackend(backend_);
  }

  // The settings records keep gains, locks and volumes: every case starts
  // from a store no earlier case wrote.
  void init() { QSettings().clear(); }

  void threeRoutesWithBeatTracking() {
    Fixture f;
    for (ZarnQtQuickAudioProcessor* route : {f.state->mainRoute(), f.state->deckRoute(false), f.state->deckRoute(true)}) {
      QVERIFY(route != nullptr);
      QVERIFY(route->beatTrackingEnabled());
      QCOMPARE(route->parent(), f.state.get());
    }
    QCOMPARE(f.state->mainAudioBufferOutput(), f.state->mainRoute()->audioBufferOutput());
  }

  // ---- Equaliser ----

  void bandGainsReachTheMainRouteOnlyAndRepeatsChangeNothing() {
    Fixture f;
    // Bands count from 0 in calls but from 1 in the status text, and a gain of 20 is held at 12
    // dB.
    f.state->setEqualizerBandGain(4, 20.0);
    QCOMPARE(f.state->status(), QStringLiteral("Equalizer band 5 set to 12.0 dB"));
    QCOMPARE(f.main().gains[4], 12.0);
    QCOMPARE(f.deck(false).gains[4], 0.0);
    QVERIFY(f.state->mainEqualizerRouteEnabled());
    // The sequence number tells whether new controls were handed to the route. A repeated gain
    // must leave it alone, which comparing the gains themselves could not show.
    const quint64 sequence = f.state->mainRoute()->handoff().controlSequence();
    f.state->setStatusText(QStringLiteral("untouched"));
    f.state->setEqualizerBandGain(4, 12.0);
    QCOMPARE(f.state->status(), QStringLiteral("untouched"));
    QCOMPARE(f.state->mainRoute()->handoff().controlSequence(), sequence);
    f.state->setEqualizerBandGain(15, 3.0);  // no band 16
    QCOMPARE(f.state->status(), QStringLiteral("untouched"));
  }

  void shiftStopsAtTheTopAndTheLockHoldsEverything() {
    Fixture f;
    f.state->setEqualizerBandGain(2, 10.0);
    // All bands move by the same amount, so the highest one sets the limit: with band 2 at 10, a
    // shift of 5 is cut to 2. That band ends at 12 and the flat ones at 2, and the shape of the
    // curve is kept.
    f.state->shiftEqualizerBands(5.0);
    QCOMPARE(f.state->status(), QStringLiteral("Equalizer bands shifted by 2.0 dB"));
    QCOMPARE(f.state->equalizerGains().at(2).toDouble(), 12.0);
    QCOMPARE(f.state->equalizerGains().at(0).toDouble(), 2.0);
    f.state->setStatusText(QStringLiteral("untouched"));
    // With band 2 at 12 there is no headroom left, so the shift comes to 0 and is not even
    // reported.
    f.state->shiftEqualizerBands(5.0);
    QCOMPARE(f.state->status(), QStringLiteral("untouched"));
    f.state->setEqualizerBandsLocked(true);
    QCOMPARE(f.state->status(), QStringLiteral("Equalizer bands locked"));
    // While locked, both the reset and the single gain are dropped without an error; the same
    // reset works once the lock is off.
    f.state->resetEqualizer();
    f.state->setEqualizerBandGain(2, 0.0);
    QCOMPARE(f.state->equalizerGains().at(2).toDouble(), 12.0);
    f.state->setEqualizerBandsLocked(false);
    f.state->resetEqualizer();
    QCOMPARE(f.state->status(), QStringLiteral("Equalizer reset to flat"));
    // A flat curve needs no processing, so the reset also switches the equaliser off in the main
    // route.
    QVERIFY(!f.state->mainEqualizerRouteEnabled());
  }

  void singerProfilePaths_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    // After trimming, the run made of the accented letter, the blanks and the ampersand becomes a
    // single underscore. The id in front keeps singers with the same cleaned name apart.
    QTest::addRow("accents and blanks") << 7 << QStringLiteral("  Zoë & Ann  ") << QStringLiteral("7-Zo_Ann.json");
    QTest::addRow("empty after trimming") << 7 << QStringLiteral("   ") << QStringLiteral("7-singer.json");
    // The limit of 48 letters applies to the name alone; the id, the dash and the extension come
    // on top.
    QTest::addRow("long name") << 12 << QString(60, QLatin1Char('a')) << QStringLiteral("12-") + QString(48, 'a') + ".json";
  }
  void singerProfilePaths() {
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QString, file);
    Fixture f;
    const QString path = f.state->singerProfilePath(id, name);
    QCOMPARE(QFileInfo(path).fileName(), file);
    QCOMPARE(QFileInfo(path).dir().dirName(), QStringLiteral("singers"));
    QVERIFY(path.startsWith(qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT")));
  }

  void profilesNeedFifteenGains() {
    QTemporaryDir folder;
    // Writes a profile of the given length whose first gain, 30, is out of range, so that one file
    // tests both the count and the limit. The QFile closes when the lambda returns, which puts the
    // data on disk before the reader opens it.
    const auto write = [&](const QString& name, int count) {
      QJsonArray gains;
      for (int i = 0; i < count; ++i) gains.append(i == 0 ? 30.0 : 1.0);
      QFile file(folder.filePath(name));
      file.open(QIODevice::WriteOnly);
      file.write(QJsonDocument(QJsonObject{{QStringLiteral("gains"), gains}}).toJson());
      return file.fileName();
    };
    QVERIFY(!zarn::audio::readEqualizerProfile(write("short.json", 14)));
    // Too many gains are accepted and the surplus is dropped, 20 becoming 15, while 14 are refused
    // because there is nothing to fill the gap with.
    const auto long_ = zarn::audio::readEqualizerProfile(write("long.json", 20));
    QVERIFY(long_);
    QCOMPARE(long_->size(), 15);
    QCOMPARE(long_->at(0).toDouble(), 12.0);
    QVERIFY(!zarn::audio::readEqualizerProfile(folder.filePath(QStringLiteral("missing.json"))));
    // Neither folder exists yet; the writer has to create the whole path.
    QVERIFY(zarn::audio::writeEqualizerProfile(folder.filePath(QStringLiteral("new/deep/p.json")), gainsWith(1, 3.0),
                                              QStringLiteral("singer")));
    QFile written(folder.filePath(QStringLiteral("new/deep/p.json")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // QJsonObject writes its keys in sorted order, which gives gains, kind, version.
    QVERIFY(text.indexOf("\"gains\"") < text.indexOf("\"kind\"") && text.indexOf("\"kind\"") < text.indexOf("\"version\""));
  }

  void singerDefaultSaveLoadAndReset() {
    Fixture f;
    f.state->setEqualizerBandGain(6, -4.0);
    f.state->saveCurrentEqualizerAsSingerDefault();
    QCOMPARE(f.state->status(), QStringLiteral("Saved current EQ as the singer default"));
    // Flattening the gains in between makes sure that the -4 seen afterwards comes from the saved
    // file.
    f.state->resetEqualizer();
    f.state->loadSingerDefaultEqualizer();
    QCOMPARE(f.state->status(), QStringLiteral("Loaded singer default EQ"));
    QCOMPARE(f.state->equalizerGains().at(6).toDouble(), -4.0);
    QCOMPARE(f.main().gains[6], -4.0);
    f.state->resetSingerDefaultEqualizer();
    QCOMPARE(f.state->status(), QStringLiteral("Singer default EQ reset"));
    // Resetting the default writes a flat profile instead of deleting the file, so a later load
    // still finds one. Only a missing file leads to the other status below.
    QCOMPARE(*zarn::audio::readEqualizerProfile(f.state->singerDefaultProfilePath()), QVariantList(15, 0.0));
    QCOMPARE(f.state->equalizerGains().at(6).toDouble(), -4.0);  // the current gains stay
    QFile::remove(f.state->singerDefaultProfilePath());
    f.state->loadSingerDefaultEqualizer();
    QCOMPARE(f.state->status(), QStringLiteral("No singer default EQ was saved; loaded flat EQ"));
  }

  void deckRoutesGetHalfTheirDeckGains() {
    Fixture f;
    // Deck B's own 10 dB arrives at its route as 5. The reset flattens the main gains only, so the
    // deck's gains survive the push it causes.
    f.state->setFillerDeckBEqualizerGainsValue(gainsWith(3, 10.0));
    f.state->setEqualizerGainsValue(gainsWith(3, -2.0));
    f.state->resetEqualizer();  // pushes to all three
    QCOMPARE(f.deck(true).gains[3], 5.0);
    QCOMPARE(f.main().gains[3], 0.0);
  }

  void appliesToFillerReadsFalseAndAWriteWhileOffChangesNothing() {
    Fixture f;
    // Counting the signal as well as reading the property shows that the write has no side effect,
    // not just no visible value.
    QSignalSpy changed(f.state.get(), &OperatorStateProbe::changed);
    f.state->setEqualizerAppliesToFiller(true);
    QVERIFY(!f.state->equalizerAppliesToFiller());
    QCOMPARE(changed.count(), 0);
  }

  // The panel's meters follow the sounding deck only while the routing flag
  // is on; turning it off through the property brings back the karaoke route.
  void equalizerMetersFollowTheSoundingDeckWhileRoutedToTheMusic() {
    Fixture f;
    const QVariantList main = gainsWith(0, 0.5), deckA = gainsWith(1, 0.25), deckB = gainsWith(2, 0.75);
    f.state->setRouteMeterLevels(main, deckA, deckB);
    struct Case {
      bool routed;
      const char* deckA;
      const char* deckB;
      QVariantList expected;
    };
    // Deck B is shown whenever it is playing or fading in, even if deck A plays too. In the other
    // rows deck A is shown, also when neither deck sounds: a paused deck B does not count.
    const Case cases[] = {
        {false, "idle", "playing", main},      {true, "playing", "playing", deckB},
        {true, "fadingOut", "fadingIn", deckB}, {true, "playing", "fadingOut", deckA},
        {true, "idle", "paused", deckA},        {true, "idle", "idle", deckA},
    };
    for (const Case& c : cases) {
      f.state->setFillerRoutingFlag(c.routed);
      f.state->setDeckStatuses(QString::fromLatin1(c.deckA), QString::fromLatin1(c.deckB));
      QCOMPARE(f.state->equalizerMeterLevels(), c.expected);
    }

    f.state->setFillerRoutingFlag(true);
    f.state->setDeckStatuses(QStringLiteral("idle"), QStringLiteral("playing"));
    QCOMPARE(f.state->equalizerMeterLevels(), deckB);
    f.state->setEqualizerAppliesToFiller(true);  // any write turns the routing off
    QVERIFY(!f.state->equalizerAppliesToFiller());
    QCOMPARE(f.state->status(), QStringLiteral("Equalizer routed to singer playback"));
    QCOMPARE(f.state->equalizerMeterLevels(), main);
  }

  // ---- Track and music effects ----

  void trackEffectParametersFollowTheirRules() {
    Fixture f;
    QSignalSpy effects(f.state.get(), &OperatorStateProbe::effectsChanged);
    // The mix is capped at 0.28, and this change gives the single signal counted below.
    f.state->setEchoMix(0.5);
    QCOMPARE(f.state->echoMix(), 0.28);
    f.state->setEchoDelayMilliseconds(std::nan(""));
    QCOMPARE(f.state->echoDelayMilliseconds(), 320.0);
    QCOMPARE(effects.count(), 1);  // the delay already was 320
    // A difference this small counts as no change, so rounding noise from a slider raises no
    // signal.
    f.state->setChorusRateHz(0.8 + 1e-14);
    QCOMPARE(effects.count(), 1);
    f.state->setEchoMix(0.1);
    // The main route gets the mix times 1.3 and then the same cap: 0.1 arrives as 0.13, while 0.25
    // would be 0.325 and arrives as 0.28. The getter keeps the value before this scaling.
    QCOMPARE(f.main().effects.echoMix, 0.1 * 1.3);
    f.state->setEchoMix(0.25);
    QCOMPARE(f.main().effects.echoMix, 0.28);
    QCOMPARE(f.deck(false).effects.echoMix, 0.0);
  }

  void musicEffectsGoToTheDecksUnchanged() {
    Fixture f;
    QSignalSpy music(f.state.get(), &OperatorStateProbe::musicEffectsChanged);
    // Effect keys are matched with their exact case; an unknown key is ignored without a signal.
    f.state->setMusicEffect(QStringLiteral("EchoMix"), 0.1);
    QCOMPARE(music.count(), 0);
    f.state->setMusicEffect(QStringLiteral("echoMix"), 0.1);
    QCOMPARE(music.count(), 1);
    // Unlike the track effects, the music effects reach the decks without the factor of 1.3.
    QCOMPARE(f.deck(false).effects.echoMix, 0.1);
    QCOMPARE(f.deck(true).effects.echoMix, 0.1);
    QCOMPARE(f.main().effects.echoMix, 0.0);
    QCOMPARE(f.state->musicEffects().value(QStringLiteral("echoMix")).toDouble(), 0.1);
    QCOMPARE(f.state->musicEffects().size(), 8);
    f.state->resetMusicEffects();
    f.state->resetMusicEffects();
    // One change and two resets make three signals: a reset announces itself even when there is
    // nothing left to reset.
    QCOMPARE(music.count(), 3);
  }

  void aReverbPatternSoundsOnlyNearItsSteps() {
    Fixture f;
    f.state->setReverbMix(0.1);
    f.state->armEffectPattern(QStringLiteral("Reverb"));
    QCOMPARE(f.state->armedEffectPattern(), QStringLiteral("reverb"));
    // Steps are stored relative to the first tap, so these taps give 0, 500 and 1000 whatever the
    // clock read at the start.
    for (qint64 at : {0, 500, 1000}) {
      f.now = 1000000 + at;
      f.state->tapArmedEffectPattern();
    }
    f.state->finishArmedEffectPattern();
    QCOMPARE(f.state->activeEffectPattern(), QStringLiteral("reverb"));
    QCOMPARE(f.state->effectPatternSteps(), (QList<qint64>{0, 500, 1000}));
    QCOMPARE(f.state->effectPatternLength(), qint64(4000));
    // The loop starts at the moment of finishing, so the probe offsets count from here and not
    // from the first tap.
    const qint64 start = f.now;
    struct Probe {
      qint64 offset;
      bool sounds;
    };
    // Offset 250 lies 250 ms from two steps and is silent, while 600 is 100 ms past the step at
    // 500 and sounds. Offset 3950 sounds because the loop wraps at 4000, which puts it 50 ms
    // before the next step 0.
    for (const Probe p : {Probe{0, true}, Probe{250, false}, Probe{600, true}, Probe{2000, false}, Probe{3950, true}}) {
      f.now = start + p.offset;
      f.state->runEffectsTick();
      QCOMPARE(f.main().effects.reverbMix > 0, p.sounds);
      if (p.sounds) QCOMPARE(f.main().effects.reverbMix, 0.13);
    }
  }

  void patternArmingFinishingAndTheAutomaticFinish() {
    Fixture f;
    f.state->armEffectPattern(QStringLiteral("delay"));
    QVERIFY(f.state->armedEffectPattern().isEmpty());
    f.state->armEffectPattern(QStringLiteral("Echo"));
    // A pattern without a single tap is thrown away: finishing disarms it and activates nothing.
    f.state->finishArmedEffectPattern();
    QVERIFY(f.state->armedEffectPattern().isEmpty());
    QVERIFY(f.state->activeEffectPattern().isEmpty());
    f.state->armEffectPattern(QStringLiteral("chorus"));
    f.state->tapArmedEffectPattern();
    // The pattern finishes by itself 3000 ms after the tap. One tick just before and one exactly
    // on the limit pin down the boundary.
    f.now += 2999;
    f.state->runEffectsTick();
    QVERIFY(f.state->activeEffectPattern().isEmpty());
    f.now += 1;
    f.state->runEffectsTick();
    QCOMPARE(f.state->activeEffectPattern(), QStringLiteral("chorus"));
    QCOMPARE(f.state->effectPatternLength(), qint64(3000));
  }

  void tapTempoSetsTheBeatEchoAndChorus() {
    Fixture f;
    // Taps 600 ms apart mean 60000 / 600 = 100 BPM. The echo delay becomes one beat, 600 ms, and
    // the chorus runs one cycle per beat, 100 / 60 Hz.
    for (int i = 0; i < 4; ++i) {
      f.state->tapEffectsTempo();
      f.now += 600;
    }
    QVERIFY(f.state->effectsTapOverrideActive());
    QCOMPARE(f.state->effectsTapBpm(), 100.0);
    QCOMPARE(f.state->echoDelayMilliseconds(), 600.0);
    QVERIFY(std::fabs(f.state->chorusRateHz() - 100.0 / 60.0) < 1e-9);
    QCOMPARE(f.state->effectsBeatConfidence(), 1.0);
    QCOMPARE(f.state->effectsTapCount(), 4);
    // The loop had already moved the clock 600 ms past the last tap. After so long a pause the
    // next tap opens a new series, so the count returns to 1.
    f.now += 2000;  // 2600 ms after the last tap
    f.state->tapEffectsTempo();
    QCOMPARE(f.state->effectsTapCount(), 1);
    f.state->resetEffectsTapTempo();
    QVERIFY(!f.state->effectsTapOverrideActive());
    // A spacing of 150 ms would mean 400 BPM, which is not taken as a tempo. The taps are still
    // counted, and the tempo stays 0.
    for (int i = 0; i < 3; ++i) {
      f.state->tapEffectsTempo();
      f.now += 150;
    }
    QCOMPARE(f.state->effectsTapBpm(), 0.0);
    QVERIFY(f.state->effectsBeatConfidence() >= 0.35);
    QCOMPARE(f.state->effectsTapCount(), 3);
  }

  void theFollowerNeedsThreeOnsetsAndFoldsFastTempos() {
    Fixture f;
    QVariantList loud(15, 0.9), quiet(15, 0.02);
    // An onset is a jump from quiet to loud, so each loud frame is preceded by two quiet ones;
    // without them a second loud frame would show no rise.
    const auto onsetAt = [&](qint64 at) {
      f.now = at - 100;
      f.state->feedBeatMeters(quiet, 0.0);
      f.now = at - 50;
      f.state->feedBeatMeters(quiet, 0.0);
      f.now = at;
      f.state->feedBeatMeters(loud, 0.9);
    };
    onsetAt(2000000);
    onsetAt(2000333);
    QCOMPARE(f.state->effectsBeatBpm(), 0.0);
    QVERIFY(f.state->effectsBeatConfidence() >= 0.15);
    onsetAt(2000666);
    // Two onsets give only one interval, which raises the confidence but sets no tempo. The third
    // confirms it: 60000 / 333 is about 180 BPM, folded down by half to about 90.
    QVERIFY(std::fabs(f.state->effectsBeatBpm() - 60000.0 / 333 / 2) < 0.01);
    Fixture g;
    g.now = 1;
    const auto onsetG = [&](qint64 at) {
      g.now = at - 100;
      g.state->feedBeatMeters(quiet, 0.0);
      g.now = at - 50;
      g.state->feedBeatMeters(quiet, 0.0);
      g.now = at;
      g.state->feedBeatMeters(loud, 0.9);
    };
    // Steps of 1300 ms would be about 46 BPM. That is too slow to count, and it is not doubled
    // into range either.
    for (qint64 at : {10000, 11300, 12600, 13900}) onsetG(at);
    QCOMPARE(g.state->effectsBeatBpm(), 0.0);
  }

  // ---- Volumes ----

  void appVolumeFollowsTheCurveAndReachesTheRoute() {
    Fixture f;
    f.state->setStatusText(QStringLiteral("untouched"));
    // So close to the volume already set, the write counts as no change and the status stays.
    f.state->setAppVolume(0.80005);
    QCOMPARE(f.state->status(), QStringLiteral("untouched"));
    f.state->setAppVolume(0.5);
    QCOMPARE(f.state->status(), QStringLiteral("App volume 50%"));
    // The status shows the slider position, 50%, but the route gets the curve's value for it,
    // 0.5625, times the music volume.
    QVERIFY(std::fabs(f.main().volume - 0.5625 * f.state->musicVolume()) < 1e-12);
    f.state->setAppVolume(1.0);
    f.state->setMusicVolume(0.6);
    QCOMPARE(f.state->status(), QStringLiteral("Music volume 60%"));
    QCOMPARE(f.state->effectiveMusicVolume(), 0.6);
    // This sets the route directly, so neither the app volume nor the music volume is multiplied
    // in.
    f.state->setMainAudioRouteVolume(0.25);
    QCOMPARE(f.main().volume, 0.25);
  }

  void fadesShapeTheMusicVolume_data() {
    QTest::addColumn<bool>("crossfade");
    QTest::addColumn<int>("intro");
    QTest::addColumn<int>("outro");
    QTest::addColumn<QString>("deckA");
    QTest::addColumn<double>("position");
    QTest::addColumn<qint64>("sinceStart");
    QTest::addColumn<double>("factor");
    // The factor is the part of the fade already passed, 2000 / 5000 = 0.4. For the outro it is
    // the part still left, (60000 - 59000) / 4000 = 0.25.
    QTest::addRow("intro of 5 s, 2 s in") << true << 5 << 0 << "idle" << 2000.0 << qint64(2000) << 0.4;
    QTest::addRow("outro of 4 s, 1 s left") << true << 0 << 4 << "idle" << 59000.0 << qint64(59000) << 0.25;
    QTest::addRow("deck fading out, 0.5 s in") << false << 0 << 0 << "fadingOut" << 500.0 << qint64(500) << 0.5;
    // The position alone, 30 s, would be long past the intro. The fade counts from the start of
    // playback instead: 1000 / 4000 = 0.25.
    QTest::addRow("skip start fades in over the full intro") << true << 4 << 0 << "idle" << 30000.0 << qint64(1000)
                                                             << 0.25;
    // With crossfading off the lengths are ignored; otherwise 100 ms into a 5 s intro would give
    // 0.02.
    QTest::addRow("no fades") << false << 5 << 5 << "idle" << 100.0 << qint64(100) << 1.0;
  }
  void fadesShapeTheMusicVolume() {
    QFETCH(bool, crossfade);
    QFETCH(int, intro);
    QFETCH(int, outro);
    QFETCH(QString, deckA);
    QFETCH(double, position);
    QFETCH(qint64, sinceStart);
    QFETCH(double, factor);
    Fixture f;
    f.state->setAppVolume(1.0);
    f.state->setMusicVolume(0.8);
    f.state->setFadeValues(crossfade, intro, outro, deckA);
    f.state->setTransportValues(QStringLiteral("playing"), position, 60000.0, f.now - sinceStart);
    QVERIFY(std::fabs(f.state->effectiveMusicVolume() - 0.8 * factor) < 1e-9);
    // Fades apply only while playing; at the same position a paused track reports the plain music
    // volume.
    f.state->setTransportValues(QStringLiteral("paused"), position, 60000.0, f.now - sinceStart);
    QVERIFY(std::fabs(f.state->effectiveMusicVolume() - 0.8) < 1e-9);
  }

  // ---- Output device ----

  void outputRowsAndTheChosenDevice() {
    AudioOutputDevice speakers;
    speakers.id = "alsa_output.speakers";
    speakers.description = QStringLiteral("Speakers");
    speakers.isDefault = true;
    speakers.minimumSampleRate = 8000;
    speakers.maximumSampleRate = 192000;
    speakers.minimumChannelCount = 1;
    speakers.maximumChannelCount = 8;
    AudioOutputDevice unnamed;
    unnamed.id = "hdmi";
    // The devices are in place before the Fixture is built, so the new state finds them without a
    // refresh.
    backend_->setDevices({speakers, unnamed});
    Fixture f;
    f.state->setAudioOutputDeviceId(QStringLiteral("usb-gone"));
    QCOMPARE(f.state->status(), QStringLiteral("Audio output set to Saved output unavailable"));
    const QVariantList rows = f.state->audioOutputOptions();
    // Four rows: the system default, the two devices, and one added for the chosen id that matches
    // no device. That last row keeps the choice visible and selected while its device is gone.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).toMap().value("detail").toString(), QStringLiteral("Current: Speakers"));
    QCOMPARE(rows.at(1).toMap().value("detail").toString(), QStringLiteral("8000-192000 Hz, 1-8 channels; OS default"));
    QCOMPARE(rows.at(2).toMap().value("title").toString(), QStringLiteral("Audio Output"));
    QCOMPARE(rows.at(3).toMap().value("title").toString(), QStringLiteral("Saved output unavailable"));
    int selected = 0;
    for (const QVariant& row : rows) selected += row.toMap().value("selected").toBool();
    QCOMPARE(selected, 1);
    QVERIFY(rows.at(3).toMap().value("selected").toBool());
    f.state->setStatusText(QStringLiteral("untouched"));
    // The id is trimmed before it is compared, so this is the current choice again and nothing is
    // announced.
    f.state->setAudioOutputDeviceId(QStringLiteral("  usb-gone "));
    QCOMPARE(f.state->status(), QStringLiteral("untouched"));
    f.state->setAudioOutputDeviceId(QString());
    QCOMPARE(f.state->status(), QStringLiteral("Audio output follows System Default"));
    QCOMPARE(f.state->audioOutputDeviceName(), QStringLiteral("System Default"));
    backend_->setDevices({});
    f.state->refreshAudioOutputDevices();
    QCOMPARE(f.state->audioOutputOptions().at(0).toMap().value("detail").toString(),
             QStringLiteral("No default output detected"));
    QVERIFY(!f.state->audioOutputOptions().at(0).toMap().value("connected").toBool());
    // The backend is shared by all cases, so the list of a fresh one is put back to keep the empty
    // list from reaching another case.
    backend_->setDevices(OfflineAudioOutputBackend().outputs());
  }
};

}  // namespace

QTEST_MAIN(SoundControlsTest)
#include "tst_sound_controls.moc"
