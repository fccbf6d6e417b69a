// Deck transport, autoplay and crossfade reducers of background music:
// the status a deck moves to, which tracks the decks hold afterwards, the
// media requests, and the timer and animation lengths.
#include <QtTest>

#include <cmath>
#include <limits>

#include "music/filler_transitions.h"
#include "music/filler_transport.h"

using namespace zarn::qtquick;

namespace {

// A track's number equals its position, so the indexes expected in the tests can be read straight
// from the paths.
QStringList paths(int count) {
  QStringList list;
  for (int i = 0; i < count; ++i) list.append(QStringLiteral("/music/t%1.mp3").arg(i));
  return list;
}

// Builds the same strings as paths(), and the two formats have to stay alike: otherwise the set
// would match no track and the rows that skip consumed tracks would test nothing. consumedOf({4})
// takes out paths(10).at(4).
FillerConsumedSet consumedOf(std::initializer_list<int> positions) {
  FillerConsumedSet set;
  for (int position : positions) set.insert(QStringLiteral("/music/t%1.mp3").arg(position));
  return set;
}

// One row for planFillerDeckFinish: its arguments together with the plan it should return, so that
// the table needs a single column.
struct FinishCase {
  bool deckAFinished = true;
  bool continueMusic = true;
  bool consumedNow = false;
  // Each deck has its own set, and the rows fill them differently to show which one a search uses.
  FillerConsumedSet consumedA, consumedB;
  QString statusA, statusB;
  // -1 stands for a deck without a track.
  int indexA = -1, indexB = -1;
  FillerFinishPlan expected;
};

}  // namespace

// Lets QVariant, and with it the test table, carry the struct. It has to stand outside the
// namespace above and after the full definition.
Q_DECLARE_METATYPE(FinishCase)

class FillerTransportTest : public QObject {
  Q_OBJECT

 private slots:
  void titlesAndPaths();
  void load_data();
  void load();
  void ejectAndStop();
  void playPause_data();
  void playPause();
  void errorMessage();
  void fades();
  void fadeOutAllWhenASingerStarts();
  void finish_data();
  void finish();
  void progress_data();
  void progress();
  void autoplayToggle();
  void betweenSingersStart();
  void automaticTransition();
  void manualTransition();
  void transitionCompletion();
};

// A title is the file name with its extension, without the folders. For an index outside the list
// the text passed by the caller is returned, so each deck can word its empty state differently.
void FillerTransportTest::titlesAndPaths() {
  const QStringList tracks{"/music/Album/01 Intro.mp3"};
  QCOMPARE(fillerTrackAt(tracks, 0), tracks.at(0));
  QCOMPARE(fillerTrackAt(tracks, 1), QString());
  QCOMPARE(fillerTrackAt(tracks, -1), QString());
  QCOMPARE(fillerDeckTitle(tracks, 0, "No Music track selected"), QStringLiteral("01 Intro.mp3"));
  QCOMPARE(fillerDeckTitle(tracks, -1, "No Music track selected"), QStringLiteral("No Music track selected"));
  QCOMPARE(fillerDeckTitle(tracks, 3, "No queued deck B track"), QStringLiteral("No queued deck B track"));
  for (const char* status : {"playing", "fadingIn"}) QVERIFY(isFillerDeckAudible(status));
  // Status names are compared with their case, so "Playing" isn't "playing". A deck fading out
  // doesn't count as audible, yet counts as active in the check after this one.
  for (const char* status : {"fadingOut", "paused", "idle", "Playing"}) QVERIFY(!isFillerDeckAudible(status));
  QVERIFY(isFillerDeckActive("fadingOut"));
  QVERIFY(!isFillerDeckActive("paused"));
}

// The old status decides whether the new track starts at once. On a deck that is playing or fading
// in it begins with a new fade-in; on any other the deck waits in "paused".
void FillerTransportTest::load_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("status");
  QTest::addColumn<bool>("deckA");
  QTest::addColumn<bool>("changed");
  QTest::addColumn<QString>("newStatus");
  QTest::addColumn<QString>("message");
  QTest::newRow("onto a playing deck: fresh fade-in") << 2 << "playing" << true << true << "fadingIn"
                                                      << "Loaded t2.mp3 on Music deck A";
  QTest::newRow("onto a fading-in deck") << 0 << "fadingIn" << false << true << "fadingIn"
                                         << "Loaded t0.mp3 on Music deck B";
  QTest::newRow("onto a fading-out deck: waits") << 4 << "fadingOut" << true << true << "paused"
                                                 << "Loaded t4.mp3 on Music deck A";
  QTest::newRow("onto an idle deck: waits") << 1 << "idle" << false << true << "paused"
                                            << "Loaded t1.mp3 on Music deck B";
  // The test uses five tracks, so 5 is the first index out of range.
  QTest::newRow("past the end") << 5 << "playing" << true << false << QString() << QString();
  QTest::newRow("negative") << -1 << "idle" << true << false << QString() << QString();
}

void FillerTransportTest::load() {
  QFETCH(int, index);
  QFETCH(QString, status);
  QFETCH(bool, deckA);
  const QStringList tracks = paths(5);
  // value() returns an empty path for a bad index, which leaves the range check to the planner
  // instead of failing an assertion here.
  const FillerDeckPlan plan = planFillerDeckLoad(index, tracks.size(), status, tracks.value(index), deckA);
  QTEST(plan.changed, "changed");
  QTEST(plan.status, "newStatus");
  QTEST(plan.message, "message");
  // A refused load has no further fields worth comparing; the return ends this row only.
  if (!plan.changed) return;
  QCOMPARE(plan.index, index);
  // Flag and status must agree: "fadingIn" is left again when the fade completes, so a fade that
  // isn't started would leave the deck in that status.
  QCOMPARE(plan.startFadeIn, plan.status == "fadingIn");
  QVERIFY(plan.activateMedia && plan.rewind && plan.reschedulePreloads && plan.persist);
  QCOMPARE(plan.positionMilliseconds, 0.0);
}

// Eject drops the track, so it asks for the media to be updated but has nothing to rewind. Stop
// asks for both, so that the track is back at its beginning. Both end in "idle".
void FillerTransportTest::ejectAndStop() {
  const FillerDeckPlan eject = planFillerDeckEject(false);
  QVERIFY(eject.changed);
  QCOMPARE(eject.index, -1);
  QCOMPARE(eject.status, QStringLiteral("idle"));
  QVERIFY(eject.activateMedia && !eject.rewind && eject.persist);
  QCOMPARE(eject.message, QStringLiteral("Music deck B ejected"));

  const FillerDeckPlan stop = planFillerDeckStop(true);
  QCOMPARE(stop.status, QStringLiteral("idle"));
  QVERIFY(stop.activateMedia && stop.rewind);
  QCOMPARE(stop.message, QStringLiteral("Music deck A stopped"));

  // Stopping both decks is a single plan without arguments, so its result doesn't depend on what
  // the decks were doing, and one message covers the pair.
  const FillerDecksStopPlan both = planFillerDecksStop();
  QCOMPARE(both.statusA, QStringLiteral("idle"));
  QCOMPARE(both.statusB, QStringLiteral("idle"));
  QVERIFY(both.activateA && both.rewindA && both.activateB && both.rewindB);
  QCOMPARE(both.message, QStringLiteral("Music decks stopped"));
}

void FillerTransportTest::playPause_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("status");
  QTest::addColumn<double>("fadeOut");
  QTest::addColumn<bool>("deckA");
  QTest::addColumn<int>("newIndex");
  QTest::addColumn<QString>("newStatus");
  QTest::addColumn<QString>("message");
  // The count is checked before the status. The last index and status columns are placeholders, as
  // the test returns before reading them.
  QTest::newRow("no tracks") << 0 << 0 << "paused" << 0.0 << true << -1 << QString() << "Choose Music first";
  // With a fade-out time of 0 the deck goes straight to "paused"; a positive time takes it through
  // "fadingOut" first.
  QTest::newRow("pause without fade-out") << 5 << 2 << "playing" << 0.0 << true << 2 << "paused"
                                          << "Music deck A pausing";
  QTest::newRow("pause with fade-out") << 5 << 2 << "playing" << 2.5 << false << 2 << "fadingOut"
                                       << "Music deck B pausing";
  QTest::newRow("pause while fading in") << 5 << 1 << "fadingIn" << 1.0 << true << 1 << "fadingOut"
                                         << "Music deck A pausing";
  QTest::newRow("play a paused deck") << 5 << 3 << "paused" << 2.5 << true << 3 << "fadingIn"
                                      << "Music deck A playing";
  // A deck fading out is treated as already pausing, so pressing the button again turns it round
  // to a fade-in instead of pausing it twice.
  QTest::newRow("play while fading out") << 5 << 3 << "fadingOut" << 2.5 << false << 3 << "fadingIn"
                                         << "Music deck B playing";
  // Index -1 becomes 0, so that a deck with nothing chosen still plays when the playlist has
  // tracks.
  QTest::newRow("play without a track plays the first") << 5 << -1 << "idle" << 0.0 << true << 0 << "fadingIn"
                                                        << "Music deck A playing";
}

void FillerTransportTest::playPause() {
  QFETCH(int, count);
  QFETCH(int, index);
  QFETCH(QString, status);
  QFETCH(double, fadeOut);
  QFETCH(bool, deckA);
  const FillerPlayPausePlan plan = planFillerDeckPlayPause(count, index, status, fadeOut, deckA);
  // An empty playlist is the only reason to refuse, so the two flags are opposites in each row.
  QCOMPARE(plan.noTracks, count == 0);
  QCOMPARE(plan.changed, count > 0);
  QTEST(plan.message, "message");
  if (!plan.changed) return;
  QTEST(plan.index, "newIndex");
  QTEST(plan.status, "newStatus");
  QCOMPARE(plan.startFadeIn, plan.status == "fadingIn");
  QVERIFY(plan.activateMedia && plan.reschedulePreloads);
}

// The detail is trimmed before use. If only blanks remain, the colon is left out as well, so the
// message doesn't end in an empty detail.
void FillerTransportTest::errorMessage() {
  const FillerDeckErrorPlan detailed = planFillerDeckError(true, "  decoder failed \n");
  QCOMPARE(detailed.status, QStringLiteral("idle"));
  QCOMPARE(detailed.message, QStringLiteral("Music deck A error: decoder failed"));
  QCOMPARE(planFillerDeckError(false, "   ").message, QStringLiteral("Music deck B error"));
  // A detail with a placeholder in it stays as it came.
  QCOMPARE(planFillerDeckError(false, "bad %1 %2").message, QStringLiteral("Music deck B error: bad %1 %2"));
}

void FillerTransportTest::fades() {
  struct Row {
    double seconds;
    int milliseconds;
  };
  // Seconds become milliseconds by rounding, with 1 as the lower bound: 0.0004 s is 0.4 ms and
  // would round to 0, 1.0015 s gives 1002. Zero, negative and not-a-number lengths also end at 1,
  // so the fade timer gets a valid interval in each case.
  for (const Row row : {Row{0, 1}, Row{2.5, 2500}, Row{0.0004, 1}, Row{0.0006, 1}, Row{12, 12000}, Row{-3, 1},
                        Row{std::numeric_limits<double>::quiet_NaN(), 1}, Row{1.0015, 1002}}) {
    const FillerFadePlan plan = planFillerDeckFadeIn("paused", row.seconds);
    QVERIFY(plan.changed);
    QCOMPARE(plan.status, QStringLiteral("fadingIn"));
    // The rows share this line, so the seconds are printed to tell which one failed.
    QVERIFY2(plan.timerMilliseconds == row.milliseconds, qPrintable(QString::number(row.seconds)));
  }
  // A deck already fading in isn't given a second fade.
  QVERIFY(!planFillerDeckFadeIn("fadingIn", 1).changed);

  // A completion takes effect only while the deck is still in the fade it belongs to. If the user
  // has paused or reversed the deck meanwhile, a late timer must leave the newer status alone.
  QCOMPARE(planFillerDeckFadeInComplete("fadingIn").status, QStringLiteral("playing"));
  QVERIFY(planFillerDeckFadeInComplete("fadingIn").changed);
  QCOMPARE(planFillerDeckFadeInComplete("paused").status, QStringLiteral("paused"));
  QVERIFY(!planFillerDeckFadeInComplete("fadingOut").changed);
  QCOMPARE(planFillerDeckFadeOutComplete("fadingOut").status, QStringLiteral("paused"));
  QCOMPARE(planFillerDeckFadeOutComplete("playing").status, QStringLiteral("playing"));
  QVERIFY(!planFillerDeckFadeOutComplete("idle").changed);
}

// Decks that sound are sent to "fadingOut"; idle and paused ones are left as they are. In the
// third row deck A is already fading out: its status stays the same, yet it's reported as changed,
// so the flag can't be read as a comparison of old and new status.
void FillerTransportTest::fadeOutAllWhenASingerStarts() {
  struct Row {
    const char *a, *b, *newA, *newB;
    bool changedA, changedB;
  };
  for (const Row& row : {Row{"playing", "idle", "fadingOut", "idle", true, false},
                         Row{"paused", "fadingIn", "paused", "fadingOut", false, true},
                         Row{"fadingOut", "playing", "fadingOut", "fadingOut", true, true},
                         Row{"idle", "paused", "idle", "paused", false, false}}) {
    const FillerFadeOutAllPlan plan = planFillerFadeOutAll(row.a, row.b);
    // The row holds C strings, and QCOMPARE wants both sides to have the same type.
    QCOMPARE(plan.statusA, QString(row.newA));
    QCOMPARE(plan.statusB, QString(row.newB));
    QCOMPARE(plan.deckAChanged, row.changedA);
    QCOMPARE(plan.deckBChanged, row.changedB);
  }
}

void FillerTransportTest::finish_data() {
  QTest::addColumn<FinishCase>("row");
  // Starts each row from a plan in which nothing moves: the finished deck was playing, the other
  // is paused, and the expected indexes and statuses equal the input. A row then states only what
  // the finish should alter; flags it doesn't mention are compared with their defaults.
  const auto base = [](bool deckAFinished, bool continueMusic, bool consumedNow, int indexA, int indexB) {
    FinishCase row;
    row.deckAFinished = deckAFinished;
    row.continueMusic = continueMusic;
    row.consumedNow = consumedNow;
    row.statusA = deckAFinished ? "playing" : "paused";
    row.statusB = deckAFinished ? "paused" : "playing";
    row.indexA = indexA;
    row.indexB = indexB;
    row.expected.indexA = indexA;
    row.expected.indexB = indexB;
    row.expected.statusA = row.statusA;
    row.expected.statusB = row.statusB;
    row.expected.message = "Music deck finished";
    return row;
  };
  {
    // Deck A looks for its next track after deck B's position, since B plays 3 now. 4 is in A's
    // consumed set, so 5 is loaded. The crossfader goes to 1, deck B's side.
    FinishCase row = base(true, true, false, 2, 3);
    row.consumedA = consumedOf({4});
    row.expected.statusA = "paused";
    row.expected.statusB = "playing";
    row.expected.indexA = 5;
    row.expected.moveCrossfader = true;
    row.expected.crossfader = 1;
    row.expected.activateA = row.expected.activateB = true;
    row.expected.message = "Music autoplay advanced";
    QTest::newRow("deck A ends: deck B plays, deck A gets the next after B") << row;
  }
  {
    // Compare the row above: with the finished track just consumed, index 2 is left alone and not
    // advanced a second time.
    FinishCase row = base(true, true, true, 2, 3);
    row.expected.statusA = "paused";
    row.expected.statusB = "playing";
    row.expected.moveCrossfader = true;
    row.expected.crossfader = 1;
    row.expected.activateA = row.expected.activateB = true;
    row.expected.message = "Music autoplay advanced";
    QTest::newRow("deck A ends, just consumed: deck A keeps its index") << row;
  }
  {
    // Continuing is wanted, but deck B has nothing to play. Deck A is paused, the crossfader
    // stays, and the message remains the plain one.
    FinishCase row = base(true, true, false, 2, -1);
    row.expected.statusA = "paused";
    QTest::newRow("deck A ends, deck B has no track: nothing advances") << row;
  }
  {
    // A consumed finish with no continuation rewinds deck A and updates its media. The retained
    // case further down, for deck B, asks for neither.
    FinishCase row = base(true, false, true, 2, 3);
    row.expected.statusA = "paused";
    row.expected.activateA = row.expected.rewindA = true;
    QTest::newRow("deck A ends, not continuing, consumed: rewound") << row;
  }
  {
    // Both decks move on. A searches after B's 3: 4 is consumed for A, so it takes 5. B then
    // searches after A's new 5: 6 is consumed for B, so it takes 7. The order matters, because B's
    // search begins at the index A has just received. B's new track also makes its old duration
    // invalid.
    FinishCase row = base(false, true, false, 0, 3);
    row.consumedA = consumedOf({4});
    row.consumedB = consumedOf({6});
    row.expected.statusA = "playing";
    row.expected.statusB = "paused";
    row.expected.indexA = 5;
    row.expected.indexB = 7;
    row.expected.moveCrossfader = true;
    row.expected.crossfader = -1;
    row.expected.resetDurationB = true;
    row.expected.activateA = row.expected.activateB = true;
    row.expected.message = "Music autoplay advanced";
    QTest::newRow("deck B ends: deck A takes the next after B, B the next after A") << row;
  }
  {
    // Deck A's set covers all ten tracks, so its search fails. Neither index moves, the crossfader
    // stays, and deck A isn't marked as playing. Deck B, just consumed, is still paused and
    // rewound.
    FinishCase row = base(false, true, true, 1, 3);
    row.consumedA = consumedOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    row.expected.statusB = "paused";
    row.expected.activateB = row.expected.rewindB = true;
    QTest::newRow("deck B ends, deck A finds nothing: no deck claims to play") << row;
  }
  {
    // The input status is set along with the expected one, so the row shows that "idle" isn't
    // turned into "paused" when the search fails.
    FinishCase row = base(false, true, false, 1, 3);
    row.statusA = row.expected.statusA = "idle";
    row.consumedA = consumedOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    row.expected.statusB = "paused";
    QTest::newRow("deck B ends, deck A finds nothing, retained: deck A left as it was") << row;
  }
  {
    FinishCase row = base(false, false, false, 1, 3);
    row.expected.statusB = "paused";
    QTest::newRow("deck B ends, not continuing") << row;
  }
}

void FillerTransportTest::finish() {
  QFETCH(FinishCase, row);
  const FillerFinishPlan plan =
      planFillerDeckFinish(paths(10), row.consumedA, row.consumedB, row.deckAFinished, row.continueMusic,
                           row.consumedNow, row.statusA, row.statusB, row.indexA, row.indexB);
  const FillerFinishPlan& expected = row.expected;
  QCOMPARE(plan.indexA, expected.indexA);
  QCOMPARE(plan.indexB, expected.indexB);
  QCOMPARE(plan.statusA, expected.statusA);
  QCOMPARE(plan.statusB, expected.statusB);
  QCOMPARE(plan.moveCrossfader, expected.moveCrossfader);
  // The position means something only when the crossfader is to be moved, so it isn't compared
  // otherwise.
  if (plan.moveCrossfader) QCOMPARE(plan.crossfader, expected.crossfader);
  QCOMPARE(plan.activateA, expected.activateA);
  QCOMPARE(plan.rewindA, expected.rewindA);
  QCOMPARE(plan.activateB, expected.activateB);
  QCOMPARE(plan.rewindB, expected.rewindB);
  QCOMPARE(plan.resetDurationB, expected.resetDurationB);
  QCOMPARE(plan.message, expected.message);
  // Required in all rows: even a finish that advances nothing changes a deck's status, which has
  // to be saved and can affect what is preloaded.
  QVERIFY(plan.reschedulePreloads && plan.persist);
  // Only the finished deck must be back at 0; the other one's position is not checked here.
  QCOMPARE(row.deckAFinished ? plan.positionA : plan.positionB, 0.0);
  // Never a deck "playing" without a track.
  QVERIFY(plan.statusA != "playing" || plan.indexA >= 0);
  QVERIFY(plan.statusB != "playing" || plan.indexB >= 0);
}

// Positions and durations are in milliseconds, the lead in seconds. The row names give T as twice
// the lead: T 8 goes with 4, T 12 with 6. A transition is due when the time left is above zero and
// no more than the lead, provided the lead is shorter than the track and the mode, switches and
// status all allow it.
void FillerTransportTest::progress_data() {
  QTest::addColumn<double>("position");
  QTest::addColumn<double>("duration");
  QTest::addColumn<bool>("autoOn");
  QTest::addColumn<bool>("deckFade");
  QTest::addColumn<QString>("mode");
  QTest::addColumn<double>("lead");
  QTest::addColumn<bool>("inProgress");
  QTest::addColumn<QString>("status");
  QTest::addColumn<bool>("due");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 120000 - 116000 leaves 4000 ms, exactly the lead, and the limit itself counts. A millisecond
  // earlier 4001 are left, which is too many.
  QTest::newRow("T 8: due 4 s before the end") << 116000.0 << 120000.0 << true << true << "between" << 4.0 << false
                                               << "playing" << true;
  QTest::newRow("T 8: a millisecond earlier") << 115999.0 << 120000.0 << true << true << "between" << 4.0 << false
                                              << "playing" << false;
  QTest::newRow("continuous mode") << 119000.0 << 120000.0 << true << true << "continuous" << 4.0 << false
                                   << "playing" << true;
  // Only 1 ms is left here, but a lead of 0 switches the early start off.
  QTest::newRow("T 0 never") << 119999.0 << 120000.0 << true << true << "between" << 0.0 << false << "playing"
                             << false;
  // Just 100 ms remain, well inside the lead. Yet 6000 ms is longer than the whole 3000 ms track,
  // and without this rule the transition would be due from its very beginning.
  QTest::newRow("3 s track, T 12: lead not below the duration")
      << 2900.0 << 3000.0 << true << true << "between" << 6.0 << false << "playing" << false;
  // No time is left, so there is nothing to fade out of; the remaining time has to be above zero.
  QTest::newRow("at the end") << 120000.0 << 120000.0 << true << true << "between" << 4.0 << false << "playing"
                              << false;
  QTest::newRow("manual mode") << 119000.0 << 120000.0 << true << true << "manual" << 4.0 << false << "playing"
                               << false;
  QTest::newRow("automatic transition off") << 119000.0 << 120000.0 << false << true << "between" << 4.0 << false
                                            << "playing" << false;
  QTest::newRow("deck not in automatic fades") << 119000.0 << 120000.0 << true << false << "between" << 4.0
                                               << false << "playing" << false;
  QTest::newRow("transition already running") << 119000.0 << 120000.0 << true << true << "between" << 4.0 << true
                                              << "playing" << false;
  // A running fade-in blocks the transition, even though such a deck counts as audible elsewhere.
  QTest::newRow("still fading in") << 119000.0 << 120000.0 << true << true << "between" << 4.0 << false
                                   << "fadingIn" << false;
  // The media backend may report unusable values before a track is ready. These rows expect them
  // to be stored as 0 and to start nothing.
  QTest::newRow("position not a number") << nan << 120000.0 << true << true << "between" << 4.0 << false
                                         << "playing" << false;
  QTest::newRow("infinite duration") << 119000.0 << inf << true << true << "between" << 4.0 << false << "playing"
                                     << false;
  QTest::newRow("negative duration") << 119000.0 << -120000.0 << true << true << "between" << 4.0 << false
                                     << "playing" << false;
}

void FillerTransportTest::progress() {
  QFETCH(double, position);
  QFETCH(double, duration);
  QFETCH(bool, autoOn);
  QFETCH(bool, deckFade);
  QFETCH(QString, mode);
  QFETCH(double, lead);
  QFETCH(bool, inProgress);
  QFETCH(QString, status);
  const FillerProgressPlan plan =
      planFillerDeckProgress(position, duration, autoOn, deckFade, mode, lead, inProgress, status);
  QTEST(plan.transitionDue, "due");
  // Checked in each row, due or not: a negative, infinite or not-a-number value is replaced by 0,
  // while a usable one passes through as it is.
  QCOMPARE(plan.positionMilliseconds, (std::isfinite(position) && position > 0) ? position : 0.0);
  QCOMPARE(plan.durationMilliseconds, (std::isfinite(duration) && duration > 0) ? duration : 0.0);
}

void FillerTransportTest::autoplayToggle() {
  const QStringList tracks = paths(10);
  struct Pause {
    const char *a, *b, *newA, *newB;
  };
  // If either deck is active, the toggle means pause. Active decks, including one that is fading
  // out or in, go directly to "paused" without a fade; an idle deck stays idle and isn't turned
  // into a paused one.
  for (const Pause& row : {Pause{"playing", "idle", "paused", "idle"}, Pause{"paused", "fadingOut", "paused", "paused"},
                           Pause{"idle", "fadingOut", "idle", "paused"}, Pause{"fadingIn", "paused", "paused", "paused"}}) {
    const FillerStartPlan plan = planFillerAutoplayToggle(tracks, 2, {}, "between", row.a, row.b, false, 3);
    QVERIFY(!plan.starts);
    QCOMPARE(plan.statusA, QString(row.newA));
    QCOMPARE(plan.statusB, QString(row.newB));
    QCOMPARE(plan.message, QStringLiteral("Music autoplay paused"));
  }

  // With nothing active the toggle would start the music, but an empty playlist ends in a message
  // instead.
  const FillerStartPlan empty = planFillerAutoplayToggle({}, -1, {}, "off", "idle", "idle", false, -1);
  QVERIFY(empty.noTracks && !empty.starts);
  QCOMPARE(empty.message, QStringLiteral("Choose Music first"));

  // Deck A has no track and takes the first, 0. Deck B gets the next unconsumed one after it: 1 is
  // used up, so 2. The 7 it held is given up, because on a start from deck A the other deck is
  // lined up behind it.
  const FillerStartPlan onA = planFillerAutoplayToggle(tracks, -1, consumedOf({1}), "off", "idle", "paused", false, 7);
  QVERIFY(onA.starts && onA.persist && onA.startOnDeckA);
  // A start needs a mode that plays automatically. "off" and "manual" become "between", while
  // "continuous" is kept.
  QCOMPARE(onA.mode, QStringLiteral("between"));
  QCOMPARE(onA.deckAIndex, 0);
  QCOMPARE(onA.deckBIndex, 2);
  QCOMPARE(onA.statusA, QStringLiteral("fadingIn"));
  QCOMPARE(onA.statusB, QStringLiteral("paused"));
  QCOMPARE(onA.crossfader, -1.0);
  QVERIFY(onA.activateA && onA.rewindA && onA.activateB && onA.rewindB && onA.reschedulePreloads);
  QCOMPARE(onA.message, QStringLiteral("Music autoplay playing"));
  QCOMPARE(planFillerAutoplayToggle(tracks, 0, {}, "continuous", "idle", "idle", false, -1).mode,
           QStringLiteral("continuous"));
  QCOMPARE(planFillerAutoplayToggle(tracks, 0, {}, "manual", "idle", "idle", false, -1).mode,
           QStringLiteral("between"));

  // The seventh argument asks for deck B to start. Its own track 7 is unconsumed, so it stays, and
  // the crossfader goes to B's side at 1.
  const FillerStartPlan keepsB = planFillerAutoplayToggle(tracks, 2, {}, "between", "paused", "paused", true, 7);
  QVERIFY(!keepsB.startOnDeckA);
  QCOMPARE(keepsB.deckBIndex, 7);
  QCOMPARE(keepsB.statusB, QStringLiteral("fadingIn"));
  QCOMPARE(keepsB.statusA, QStringLiteral("paused"));
  QCOMPARE(keepsB.crossfader, 1.0);

  // Deck B's own track is used up: the next one after deck A's position.
  const FillerStartPlan nextB =
      planFillerAutoplayToggle(tracks, 2, consumedOf({7, 3}), "between", "paused", "paused", true, 7);
  QVERIFY(!nextB.startOnDeckA);
  // The search starts after deck A's 2, not after B's 7: 3 is consumed, so 4 is found.
  QCOMPARE(nextB.deckBIndex, 4);

  // With all ten tracks consumed deck B can't get one, so the start goes to deck A instead, even
  // though A's own track 2 is in the set as well.
  const FillerStartPlan fallsBack = planFillerAutoplayToggle(
      tracks, 2, consumedOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), "between", "paused", "paused", true, 7);
  QVERIFY(fallsBack.startOnDeckA);
  QCOMPARE(fallsBack.deckBIndex, -1);
  QCOMPARE(fallsBack.statusA, QStringLiteral("fadingIn"));
}

void FillerTransportTest::betweenSingersStart() {
  const QStringList tracks = paths(10);
  // Only "between" and "continuous" start music here. Other modes, and an empty playlist, give a
  // plan without a change.
  QVERIFY(!planFillerBetweenSingersStart(tracks, {}, "manual", 0, false, -1).changed);
  QVERIFY(!planFillerBetweenSingersStart(tracks, {}, "after", 0, false, -1).changed);
  QVERIFY(!planFillerBetweenSingersStart({}, {}, "between", 0, false, -1).changed);

  // Deck A keeps its 4 and deck B is lined up with 5. Unlike the autoplay toggle, this start
  // doesn't rewind the decks, so a track can go on from where it was, and it doesn't ask for
  // saving.
  const FillerStartPlan onA = planFillerBetweenSingersStart(tracks, {}, "continuous", 4, false, -1);
  QVERIFY(onA.changed && onA.startOnDeckA);
  QCOMPARE(onA.deckAIndex, 4);
  QCOMPARE(onA.deckBIndex, 5);
  QCOMPARE(onA.statusA, QStringLiteral("fadingIn"));
  QCOMPARE(onA.statusB, QStringLiteral("idle"));
  QCOMPARE(onA.crossfader, -1.0);
  QVERIFY(onA.activateA && onA.activateB && !onA.rewindA && !onA.rewindB && !onA.persist);

  // Started on deck B, the roles are mirrored: A is set to "idle", B fades in, and the crossfader
  // stands at 1.
  const FillerStartPlan onB = planFillerBetweenSingersStart(tracks, {}, "between", 4, true, 8);
  QVERIFY(!onB.startOnDeckA);
  QCOMPARE(onB.statusA, QStringLiteral("idle"));
  QCOMPARE(onB.statusB, QStringLiteral("fadingIn"));
  QCOMPARE(onB.crossfader, 1.0);
}

void FillerTransportTest::automaticTransition() {
  const QStringList tracks = paths(10);
  // Deck B keeps the track it holds, consumed or not.
  const FillerTransitionPlan keeps =
      planFillerAutoTransition(tracks, {}, consumedOf({7}), true, "playing", "paused", 2, 7, 3.0);
  QVERIFY(keeps.changed);
  QCOMPARE(keeps.deckBIndex, 7);
  // The duration is reset only when the deck gets another track; here the known one still applies.
  QVERIFY(!keeps.resetDurationB);
  QCOMPARE(keeps.statusB, QStringLiteral("playing"));
  // Both decks are "playing" while the crossfade runs. The outgoing one is paused by
  // planFillerTransitionCompletion at the end.
  QCOMPARE(keeps.statusA, QStringLiteral("playing"));
  // Only the incoming deck needs its media activated; touching the outgoing one could disturb the
  // track still being heard. The incoming deck isn't rewound either.
  QVERIFY(keeps.activateB && !keeps.rewindB && !keeps.activateA);
  QCOMPARE(keeps.crossfaderStart, -1.0);
  QCOMPARE(keeps.crossfaderEnd, 1.0);
  QCOMPARE(keeps.durationMilliseconds, 3000);
  QCOMPARE(keeps.message, QStringLiteral("Crossfading from Music deck A to B"));

  const FillerTransitionPlan picks =
      planFillerAutoTransition(tracks, {}, consumedOf({3}), true, "fadingIn", "idle", 2, -1, 2.0);
  // Deck B was empty, so the search runs from deck A's 2: 3 is consumed for B, and 4 is taken. A
  // new track brings a cleared duration and position 0.
  QCOMPARE(picks.deckBIndex, 4);
  QVERIFY(picks.resetDurationB);
  QCOMPARE(picks.deckBPositionMilliseconds, 0.0);

  // Refused in turn: the outgoing deck isn't audible, it has no track, no track is left for the
  // incoming deck, and the playlist is empty.
  QVERIFY(!planFillerAutoTransition(tracks, {}, {}, true, "paused", "paused", 2, 3, 2.0).changed);
  QVERIFY(!planFillerAutoTransition(tracks, {}, {}, true, "playing", "paused", -1, -1, 2.0).changed);
  QVERIFY(!planFillerAutoTransition(tracks, {}, consumedOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), true, "playing",
                                    "paused", 2, -1, 2.0)
               .changed);
  QVERIFY(!planFillerAutoTransition({}, {}, {}, true, "playing", "paused", 0, 1, 2.0).changed);

  // From deck B the track on deck A is always replaced.
  const FillerTransitionPlan back =
      planFillerAutoTransition(tracks, consumedOf({6}), {}, false, "paused", "playing", 1, 5, 3.0);
  QVERIFY(back.changed);
  // The search starts after deck B's 5 and uses deck A's set: 6 is consumed, so 7. The 1 that A
  // held is dropped even though it was never consumed.
  QCOMPARE(back.deckAIndex, 7);
  QCOMPARE(back.deckBIndex, 5);
  QCOMPARE(back.statusA, QStringLiteral("playing"));
  QVERIFY(back.resetDurationA && back.activateA && !back.rewindA);
  QCOMPARE(back.crossfaderStart, 1.0);
  QCOMPARE(back.crossfaderEnd, -1.0);
  QCOMPARE(back.message, QStringLiteral("Crossfading from Music deck B to A"));
  QVERIFY(!planFillerAutoTransition(tracks, {}, {}, false, "paused", "playing", 1, -1, 3.0).changed);
  // "fadingOut" isn't audible, so a deck on its way to a pause can't start a crossfade.
  QVERIFY(!planFillerAutoTransition(tracks, {}, {}, false, "paused", "fadingOut", 1, 5, 3.0).changed);
}

// A manual transition keeps a track the incoming deck holds, in both directions, and starts it
// from the beginning: it is rewound and its duration reset. The automatic one doesn't rewind, and
// going to deck A it replaces the track.
void FillerTransportTest::manualTransition() {
  const QStringList tracks = paths(10);
  const FillerTransitionPlan toB = planFillerManualTransition(tracks, {}, {}, true, "playing", "paused", 2, 8, 6.0);
  QVERIFY(toB.changed);
  QCOMPARE(toB.deckBIndex, 8);
  QCOMPARE(toB.statusB, QStringLiteral("playing"));
  QVERIFY(toB.activateB && toB.rewindB && toB.resetDurationB);
  QCOMPARE(toB.durationMilliseconds, 6000);
  QCOMPARE(toB.message, QStringLiteral("Manually transitioning from Music deck A to B"));

  const FillerTransitionPlan picks =
      planFillerManualTransition(tracks, {}, consumedOf({3}), true, "playing", "idle", 2, -1, 6.0);
  QCOMPARE(picks.deckBIndex, 4);

  // The only track deck B could take is deck A's own.
  QVERIFY(!planFillerManualTransition(paths(3), {}, consumedOf({0, 2}), true, "playing", "idle", 1, -1, 6.0)
               .changed);
  // Both decks on one position is refused, since the crossfade would lead from a track to itself.
  // The automatic picker can run into the same case when the search comes round to its start.
  QVERIFY(!planFillerManualTransition(tracks, {}, {}, true, "playing", "paused", 4, 4, 6.0).changed);
  QVERIFY(!planFillerManualTransition(tracks, {}, {}, true, "fadingOut", "paused", 2, 8, 6.0).changed);
  QVERIFY(!planFillerManualTransition(tracks, {}, {}, true, "playing", "paused", -1, -1, 6.0).changed);

  // Deck A keeps its own 1 here; the automatic transition from deck B would have searched for a
  // new one.
  const FillerTransitionPlan toA = planFillerManualTransition(tracks, {}, {}, false, "paused", "playing", 1, 5, 6.0);
  QCOMPARE(toA.deckAIndex, 1);
  QVERIFY(toA.activateA && toA.rewindA && toA.resetDurationA);
  QCOMPARE(toA.crossfaderStart, 1.0);
  QCOMPARE(toA.message, QStringLiteral("Manually transitioning from Music deck B to A"));
  // Without a track deck A falls back to the search: after 5 comes 6, consumed for A, then 7.
  QCOMPARE(planFillerManualTransition(tracks, consumedOf({6}), {}, false, "paused", "playing", -1, 5, 6.0).deckAIndex,
           7);
  QVERIFY(!planFillerManualTransition(tracks, {}, {}, false, "paused", "playing", 5, 5, 6.0).changed);
}

// Ending a crossfade pauses the outgoing deck and leaves the incoming one playing. Only the way
// from B to A asks for a next track to be prepared. If no transition is running, the first
// argument is false and nothing may change, so a second end signal has no effect.
void FillerTransportTest::transitionCompletion() {
  const FillerTransitionCompletionPlan fromA = planFillerTransitionCompletion(true, true, "playing", "playing");
  QVERIFY(fromA.changed && fromA.persist && !fromA.prepareNextTrack);
  QCOMPARE(fromA.statusA, QStringLiteral("paused"));
  QCOMPARE(fromA.statusB, QStringLiteral("playing"));
  const FillerTransitionCompletionPlan fromB = planFillerTransitionCompletion(true, false, "playing", "playing");
  QVERIFY(fromB.prepareNextTrack);
  QCOMPARE(fromB.statusB, QStringLiteral("paused"));
  QCOMPARE(fromB.statusA, QStringLiteral("playing"));
  QVERIFY(!planFillerTransitionCompletion(false, true, "playing", "playing").changed);
}

// The planners return plain values and play nothing, so a core application without a display is
// enough.
QTEST_GUILESS_MAIN(FillerTransportTest)
#include "tst_filler_transport.moc"
