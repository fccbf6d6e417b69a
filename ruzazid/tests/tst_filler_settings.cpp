// The background-music setting reducers over the real core clamps and
// normalisers: stored values, the change threshold, persistence and the
// status texts; the deck equalisers and the music view cycle; and the
// defaults the operator state starts with.
#include <QtTest>

#include <limits>

#include "music/filler_settings.h"

using namespace zarn::qtquick;

namespace {
// Any ordered comparison with NaN is false, so a bare "difference at least the threshold" test
// would miss a change to or from it. The rows using this value check that such cases are handled.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinite = std::numeric_limits<double>::infinity();
}  // namespace

// As no fields are shared, the slots can run in any order. Each builds its own inputs and checks
// the returned plan, in which changed says whether to apply the value and persist whether to save
// it.
class FillerSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void numbers_data();
  void numbers();
  void texts_data();
  void texts();
  void modeStopsTheDecksWhenOff();
  void singleDeckModeIdlesDeckB();
  void flagsAndVisibility();
  void equalizerBand();
  void equalizerReset();
  void viewCycle();
  void defaults();
};

// A request is first brought into range and then compared with the current value; a difference of
// at least 0.0001 is a change. The status text is built only for a change, and the deck gain and
// the fades have none.
void FillerSettingsTest::numbers_data() {
  QTest::addColumn<QString>("setting");
  QTest::addColumn<double>("current");
  QTest::addColumn<double>("requested");
  QTest::addColumn<bool>("changed");
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("status");
  QTest::newRow("crossfader above range") << "crossfader" << 0.0 << 1.5 << true << 1.0 << "Music crossfader 100%";
  // The plan still carries the requested value although nothing changed, so a caller has to look
  // at changed before taking the value over.
  QTest::newRow("crossfader below the threshold") << "crossfader" << 0.0 << -0.00005 << false << -0.00005
                                                  << QString();
  // The threshold itself counts as a change. The percentage is (value + 1) * 50, which maps -1 to
  // 0% and 1 to 100%; here it gives 50.005, shown as 50.
  QTest::newRow("crossfader at the threshold") << "crossfader" << 0.0 << 0.0001 << true << 0.0001
                                               << "Music crossfader 50%";
  QTest::newRow("crossfader half way to A") << "crossfader" << 1.0 << -0.5 << true << -0.5 << "Music crossfader 25%";
  // (-0.99 + 1) * 50 is 0.5, which is shown as 1%.
  QTest::newRow("crossfader percent rounds half up") << "crossfader" << 0.0 << -0.99 << true << -0.99
                                                     << "Music crossfader 1%";
  // A crossfader value that is not a number goes to the centre, 0.0.
  QTest::newRow("crossfader not a number") << "crossfader" << 0.5 << notANumber << true << 0.0 << "Music crossfader 50%";
  QTest::newRow("volume clamped") << "volume" << 0.45 << 2.0 << true << 1.0 << "Music volume 100%";
  // 0.125 is exact in binary, so 12.5 is a true tie and the row really tests the rounding: 13,
  // where rounding to even would give 12.
  QTest::newRow("volume rounds half away from zero") << "volume" << 0.45 << 0.125 << true << 0.125
                                                     << "Music volume 13%";
  // The fallback is the default volume of 0.45, not the current 0.2, so this counts as a change.
  QTest::newRow("volume not a number falls back") << "volume" << 0.2 << notANumber << true << 0.45 << "Music volume 45%";
  QTest::newRow("volume unchanged") << "volume" << 0.45 << 0.45005 << false << 0.45005 << QString();
  QTest::newRow("deck gain not a number") << "gain" << 0.5 << infinite << true << 1.0 << QString();
  QTest::newRow("deck gain negative") << "gain" << 0.5 << -1.0 << true << 0.0 << QString();
  QTest::newRow("fade above 12") << "fade" << 4.0 << 30.0 << true << 12.0 << QString();
  QTest::newRow("fade not a number") << "fade" << 0.0 << notANumber << true << 4.0 << QString();
  QTest::newRow("fade same") << "fade" << 4.0 << 4.0 << false << 4.0 << QString();
  // The difference from a NaN is itself NaN and passes no threshold test. The plan must still
  // report a change, or a bad stored value could not be replaced.
  QTest::newRow("current value not a number") << "fade" << notANumber << 2.0 << true << 2.0 << QString();
}

// The setting column selects the reducer, so one table serves all four. All of them save exactly
// when they change something.
void FillerSettingsTest::numbers() {
  QFETCH(QString, setting);
  QFETCH(double, current);
  QFETCH(double, requested);
  FillerSettingPlan<double> plan;
  if (setting == "crossfader") plan = planFillerCrossfader(current, requested);
  if (setting == "volume") plan = planFillerVolume(current, requested);
  if (setting == "gain") plan = planFillerDeckGain(current, requested);
  if (setting == "fade") plan = planFillerFadeSeconds(current, requested);
  QTEST(plan.changed, "changed");
  QCOMPARE(plan.persist, plan.changed);
  QTEST(plan.value, "value");
  QTEST(plan.status, "status");
}

// The three settings differ in strictness. The curve ignores case and outer spaces, the track
// behaviour ignores case only, and the label mode needs an exact match. Anything else becomes
// equalPower, retain or both, whatever the current value was.
void FillerSettingsTest::texts_data() {
  QTest::addColumn<QString>("setting");
  QTest::addColumn<QString>("current");
  QTest::addColumn<QString>("requested");
  QTest::addColumn<QString>("value");
  QTest::newRow("curve: Linear with spaces") << "curve" << "equalPower" << "  Linear " << "linear";
  // The result has the fixed spelling "equalPower", not the spelling of the request, so later
  // comparisons with the stored value can be exact.
  QTest::newRow("curve: equalPower in capitals") << "curve" << "linear" << "EQUALPOWER" << "equalPower";
  QTest::newRow("curve: any other word") << "curve" << "linear" << "logarithmic" << "equalPower";
  QTest::newRow("behaviour: Delete") << "behavior" << "retain" << "Delete" << "delete";
  QTest::newRow("behaviour: remove") << "behavior" << "delete" << "remove" << "retain";
  // The leading space prevents the match, so the result is "retain", the choice that does not
  // delete.
  QTest::newRow("behaviour: padded delete") << "behavior" << "delete" << " delete" << "retain";
  QTest::newRow("labels: text") << "labels" << "both" << "text" << "text";
  QTest::newRow("labels: icon") << "labels" << "both" << "icon" << "icon";
  QTest::newRow("labels: Text with a capital") << "labels" << "text" << "Text" << "both";
  QTest::newRow("labels: unchanged") << "labels" << "icon" << "icon" << "icon";
}

void FillerSettingsTest::texts() {
  QFETCH(QString, setting);
  QFETCH(QString, current);
  QFETCH(QString, requested);
  QFETCH(QString, value);
  FillerSettingPlan<QString> plan;
  if (setting == "curve") plan = planFillerCrossfaderCurve(current, requested);
  if (setting == "behavior") plan = planFillerTrackBehavior(current, requested);
  if (setting == "labels") {
    // labelsChanged has to be checked here, because the assignment below keeps only what the
    // common plan type holds.
    const FillerLabelModePlan labels = planFillerCommandLabelMode(current, requested);
    QCOMPARE(labels.labelsChanged, labels.changed);
    plan = labels;
  }
  QCOMPARE(plan.value, value);
  QCOMPARE(plan.changed, value != current);
  QCOMPARE(plan.persist, plan.changed);
  QVERIFY(plan.status.isEmpty());
}

// The decks are to be stopped only on a switch to off, and isOff reports that switch, not the
// value. In the last row the mode is already off and "nonsense" leaves it there, so isOff is false
// although the value is "off".
void FillerSettingsTest::modeStopsTheDecksWhenOff() {
  struct Row {
    const char *requested, *current, *value;
    bool changed, isOff;
  };
  // Unknown words such as "later" turn the mode off instead of keeping the current one. "
  // CONTINUOUS " matches after trimming and ignoring case, so it equals the current mode and
  // changes nothing.
  for (const Row& row : {Row{"Between Singers", "manual", "between", true, false},
                         Row{"after", "manual", "after", true, false}, Row{"later", "manual", "off", true, true},
                         Row{" CONTINUOUS ", "continuous", "continuous", false, false},
                         Row{"nonsense", "off", "off", false, false}}) {
    const FillerModePlan plan = planFillerMode(row.requested, row.current);
    QCOMPARE(plan.value, QString(row.value));
    QCOMPARE(plan.changed, row.changed);
    QCOMPARE(plan.persist, row.changed);
    QCOMPARE(plan.isOff, row.isOff);
    QCOMPARE(plan.status, row.changed ? QStringLiteral("Music mode: %1").arg(row.value) : QString());
  }
}

// Single mode leaves deck A alone in use, so the plan lists everything to do with deck B: set it
// idle, rewind it and schedule the preloads again.
void FillerSettingsTest::singleDeckModeIdlesDeckB() {
  const FillerDeckModePlan playing = planFillerDeckMode("SINGLE", "dual", "playing");
  QVERIFY(playing.changed && playing.persist);
  QCOMPARE(playing.value, QStringLiteral("single"));
  QCOMPARE(playing.deckBStatus, QStringLiteral("idle"));
  QVERIFY(playing.activateB && playing.rewindB && playing.reschedulePreloads);
  // The crossfader goes to -1.0, the end belonging to deck A, so that the remaining deck is at
  // full level. With the status "paused" below, deck B is still idled but the crossfader stays
  // where the user left it.
  QVERIFY(playing.moveCrossfader);
  QCOMPARE(playing.crossfader, -1.0);

  const FillerDeckModePlan paused = planFillerDeckMode("single", "dual", "paused");
  QVERIFY(paused.idleDeckB && !paused.moveCrossfader);

  // Any text other than single in some case counts as dual here, and going back to dual neither
  // idles deck B nor moves the crossfader.
  const FillerDeckModePlan dual = planFillerDeckMode("Two decks", "single", "playing");
  QCOMPARE(dual.value, QStringLiteral("dual"));
  QVERIFY(dual.changed && !dual.idleDeckB && !dual.moveCrossfader);
  QVERIFY(!planFillerDeckMode("dual", "dual", "idle").changed);
}

void FillerSettingsTest::flagsAndVisibility() {
  QVERIFY(planFillerFlagChange(false, true).changed);
  QVERIFY(planFillerFlagChange(false, true).persist);
  QVERIFY(!planFillerFlagChange(true, true).changed);

  const FillerSettingPlan<bool> hidden = planShowFillerDeckEqualizer(true, false);
  QVERIFY(hidden.changed && hidden.persist);
  QCOMPARE(hidden.status, QStringLiteral("Music deck EQ hidden"));
  QCOMPARE(planShowFillerDeckEqualizer(false, true).status, QStringLiteral("Music deck EQ visible"));
  QVERIFY(planShowFillerDeckEqualizer(true, true).status.isEmpty());

  // Unlike the flags above, asking for the state the dialog already has still counts as a change
  // and gives a status. Visibility is not saved, so persist is false.
  const FillerSettingPlan<bool> shown = planFillerDialogVisibility(true, true);
  QVERIFY(shown.changed && !shown.persist && shown.value);
  QCOMPARE(shown.status, QStringLiteral("Music visible"));
  QCOMPARE(planFillerDialogVisibility(true, false).status, QStringLiteral("Music hidden"));
}

// Bands are counted from 0 in the calls and from 1 in the messages. The plan has two lists: gains
// as the user set them, limited to 12 dB, and processorGains, which are half as large.
void FillerSettingsTest::equalizerBand() {
  const QList<double> flat(15, 0.0);
  // 13.3 is limited to 12.0 and halved to 6.0 for the processor. The list keeps its 15 entries and
  // the other bands stay as they were.
  const FillerEqualizerPlan plan = planFillerDeckEqualizerBandGain(true, flat, 0, 13.3);
  QVERIFY(plan.valid && plan.changed && plan.persist);
  QCOMPARE(plan.gains.at(0), 12.0);
  QCOMPARE(plan.gains.size(), 15);
  QCOMPARE(plan.processorGains.at(0), 6.0);
  QCOMPARE(plan.processorGains.at(1), 0.0);
  QCOMPARE(plan.message, QStringLiteral("Deck B EQ band 1 set to 12.0 dB"));

  // Only the message is rounded, to one decimal: -3.26 is stored in full, the processor gets -1.63
  // and the text says -3.3.
  const FillerEqualizerPlan deckA = planFillerDeckEqualizerBandGain(false, flat, 14, -3.26);
  QCOMPARE(deckA.gains.at(14), -3.26);
  QCOMPARE(deckA.processorGains.at(14), -1.63);
  QCOMPARE(deckA.message, QStringLiteral("Deck A EQ band 15 set to -3.3 dB"));

  QList<double> set = flat;
  set[3] = 2.0;
  QVERIFY(!planFillerDeckEqualizerBandGain(false, set, 3, 2.0).changed);
  QVERIFY(!planFillerDeckEqualizerBandGain(false, set, 3, 2.00005).changed);
  QVERIFY(planFillerDeckEqualizerBandGain(false, set, 3, 2.0001).changed);
  // valid tells whether the band exists, not whether something changed, so it stays true when the
  // same gain is set again.
  QVERIFY(planFillerDeckEqualizerBandGain(false, set, 3, 2.0).valid);
  QCOMPARE(planFillerDeckEqualizerBandGain(false, set, 3, notANumber).gains.at(3), 0.0);
  // A stored NaN has to be replaced even by 0.0, the very value a NaN request turns into;
  // otherwise the band would keep it.
  set[5] = notANumber;
  QVERIFY(planFillerDeckEqualizerBandGain(false, set, 5, 0.0).changed);

  // -1 and 15 are the nearest indexes outside 15 bands. They must be refused before the list is
  // accessed.
  for (int band : {-1, 15}) {
    const FillerEqualizerPlan outside = planFillerDeckEqualizerBandGain(false, flat, band, 3.0);
    QVERIFY(!outside.valid && !outside.changed);
    QVERIFY(outside.message.isEmpty());
  }

  // Halving comes before the limit of 12: 30 becomes 15 and is then cut to 12. The other order
  // would give 6.
  QCOMPARE(fillerEqualizerProcessorGains({12, -12, 30, 1.5}), QList<double>({6, -6, 12, 0.75}));
}

// The reset gets only the deck and the number of bands, not the current gains, so it cannot
// compare and reports a change.
void FillerSettingsTest::equalizerReset() {
  const FillerEqualizerPlan plan = planFillerDeckEqualizerReset(false, 10);
  QVERIFY(plan.changed);
  QCOMPARE(plan.gains, QList<double>(10, 0.0));
  QCOMPARE(plan.processorGains, QList<double>(10, 0.0));
  QCOMPARE(plan.message, QStringLiteral("Deck A EQ reset to flat"));
  QCOMPARE(planFillerDeckEqualizerReset(true, 15).message, QStringLiteral("Deck B EQ reset to flat"));
  // A negative count gives an empty list, since a list cannot be built with a negative size.
  QVERIFY(planFillerDeckEqualizerReset(true, -4).gains.isEmpty());
}

// The view is not stored as a step number but derived from three flags. The loop feeds each plan
// back in as the next input, as repeated presses would; the fourth message equals the first, so
// the cycle has three views.
void FillerSettingsTest::viewCycle() {
  bool show = false, a = false, b = false;
  QStringList messages;
  for (int step = 0; step < 4; ++step) {
    const FillerViewCyclePlan plan = planFillerDeckViewCycle(show, a, b);
    QCOMPARE(plan.deckMode, QStringLiteral("dual"));
    QVERIFY(plan.persist);
    show = plan.showDeckEqualizer;
    a = plan.deckAEqualizerVisible;
    b = plan.deckBEqualizerVisible;
    messages.append(plan.message);
  }
  QCOMPARE(messages, QStringList({"Music view: A+EQ", "Music view: EQ+B", "Music view: A+B", "Music view: A+EQ"}));
  // With all three flags set, the next view is the first one again, so the cycle does not get
  // stuck on such a combination.
  QCOMPARE(planFillerDeckViewCycle(true, true, true).message, QStringLiteral("Music view: A+EQ"));
}

// A default-constructed state must work before any settings are loaded. Where the reducers above
// have a fallback for a number, as with 0.45 for the volume, the default here is the same.
void FillerSettingsTest::defaults() {
  const FillerState state;
  QCOMPARE(state.playlistName, QStringLiteral("Default"));
  // The current name is already "Default" while the table has no entries, so code must not assume
  // that the current playlist is in the table.
  QVERIFY(state.playlists.isEmpty());
  QCOMPARE(state.volume, 0.45);
  QCOMPARE(state.crossfader, 0.0);
  QCOMPARE(state.crossfaderCurve, QStringLiteral("equalPower"));
  QCOMPARE(state.fadeInSeconds, 0.0);
  QCOMPARE(state.fadeOutSeconds, 0.0);
  QCOMPARE(state.autoTransitionSeconds, 4.0);
  QVERIFY(state.autoTransitionEnabled);
  QCOMPARE(state.mode, QStringLiteral("off"));
  QCOMPARE(state.deckMode, QStringLiteral("dual"));
  QCOMPARE(state.trackBehavior, QStringLiteral("retain"));
  QVERIFY(state.singlePlaylist);
  QVERIFY(state.showDeckEqualizer);
  // Both decks start alike, with -1 for no track. The 15 flat gains match the band indexes 0 to 14
  // used in the equaliser test.
  for (const FillerDeck& deck : {state.deckA, state.deckB}) {
    QCOMPARE(deck.index, -1);
    QCOMPARE(deck.status, QStringLiteral("idle"));
    QCOMPARE(deck.gain, 1.0);
    QVERIFY(deck.autoFadeEnabled && deck.useCrossfader && !deck.manual);
    QCOMPARE(deck.equalizerGains, QList<double>(15, 0.0));
    QVERIFY(!deck.equalizerLocked && !deck.equalizerVisible);
  }
}

// This defines a main() of its own, so the file has to be built as a separate program from the
// playlist tests.
QTEST_GUILESS_MAIN(FillerSettingsTest)
#include "tst_filler_settings.moc"
