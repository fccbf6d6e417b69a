// Next-track choice, consumption, shuffle and its undoing, the preload list
// and the new-event reset of background music.
#include <QDir>
#include <QtTest>

#include <cmath>
#include <map>

#include "music/filler_track_choice.h"

using namespace zarn::qtquick;

namespace {

// The number in each name is its position in the list, so paths(20).at(5) is "/music/t5.mp3". The
// names are distinct, which lets tests recognise a track by its path alone, and they begin at the
// root because the preload list turns relative paths into absolute ones.
QStringList paths(int count) {
  QStringList list;
  for (int i = 0; i < count; ++i) list.append(QStringLiteral("/music/t%1.mp3").arg(i));
  return list;
}

// A source that hands out the given values in turn and counts the draws.
struct FixedSource {
  // Must hold at least one value, since the draw index is taken modulo its size. A single value is
  // repeated for as long as the shuffle keeps drawing.
  QList<quint32> values;
  int drawn = 0;
  // The returned function keeps a pointer to this object, so the FixedSource has to stay in place
  // for as long as the function is used. The draw count lives here too, which is how a test reads
  // it after the shuffle.
  FillerRandomSource source() {
    return [this] { return values.at(drawn++ % values.size()); };
  }
};

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot named before the suffix, which then runs once per row.
class FillerTrackChoiceTest : public QObject {
  Q_OBJECT

 private slots:
  void nextUnconsumed_data();
  void nextUnconsumed();
  void consumptionCopiesTheSet();
  void deckStep_data();
  void deckStep();
  void deckListsAndTheirMapping();
  void shuffleWithAFixedSourceMakesTheExactSwaps();
  void shuffleForcesAChange_data();
  void shuffleForcesAChange();
  void shuffleOrdersAreUniform();
  void shuffleKeepsTheDecksOnTheirTracks();
  void unshuffleRestoresTheOrderAndKeepsEdits();
  void remapFollowsThePaths();
  void preloadList_data();
  void preloadList();
  void newEventReset();
};

// "next" is the result expected from nextUnconsumedFillerTrack and "picked" the one from
// pickNextFillerTrack. The two differ just for a negative start: the first searches from position
// 0, the second answers -1.
void FillerTrackChoiceTest::nextUnconsumed_data() {
  QTest::addColumn<QStringList>("tracks");
  QTest::addColumn<QStringList>("consumed");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("next");
  QTest::addColumn<int>("picked");
  const QStringList abc{"a", "b", "c"};
  QTest::newRow("wraps at the end") << abc << QStringList() << 2 << 0 << 0;
  QTest::newRow("skips consumed") << abc << QStringList({"b"}) << 0 << 2 << 2;
  // The search begins after the start and comes back to it last: 1 and 2 are consumed, so position
  // 0 itself is the answer.
  QTest::newRow("own track is the last candidate") << abc << QStringList({"b", "c"}) << 0 << 0 << 0;
  QTest::newRow("all consumed") << abc << QStringList({"a", "b", "c"}) << 0 << -1 << -1;
  QTest::newRow("negative start searches from 0") << abc << QStringList() << -1 << 0 << -1;
  QTest::newRow("negative start, first consumed") << abc << QStringList({"a"}) << -1 << 1 << -1;
  // A start beyond the list is no error: 7 + 1 is 8, and 8 modulo 3 gives position 2.
  QTest::newRow("start past the end wraps") << abc << QStringList() << 7 << 2 << 2;
  QTest::newRow("case differs: not consumed") << abc << QStringList({"B"}) << 0 << 1 << 1;
  QTest::newRow("empty playlist") << QStringList() << QStringList() << 0 << -1 << -1;
  // Consumption goes by path, not by position. From 1 the search meets the second "a" at 2, skips
  // it because "a" is in the set, and stops at 3.
  QTest::newRow("duplicate paths consumed together") << QStringList({"a", "b", "a", "c"}) << QStringList({"a"}) << 1
                                                     << 3 << 3;
}

void FillerTrackChoiceTest::nextUnconsumed() {
  QFETCH(QStringList, tracks);
  QFETCH(QStringList, consumed);
  QFETCH(int, start);
  const FillerConsumedSet set(consumed.cbegin(), consumed.cend());
  QTEST(nextUnconsumedFillerTrack(tracks, set, start), "next");
  QTEST(pickNextFillerTrack(tracks, set, start), "picked");
}

// A consume step reports a change only when the index is in range and the path is not in the set
// yet. Index 0 is "a", already there; 2 and -1 lie outside the two tracks.
void FillerTrackChoiceTest::consumptionCopiesTheSet() {
  const QStringList tracks{"a", "b"};
  const FillerConsumedSet before{"a"};
  const FillerConsumeResult grown = consumeFillerTrack(tracks, before, 1);
  QVERIFY(grown.changed);
  QCOMPARE(grown.consumed, FillerConsumedSet({"a", "b"}));
  // The input set must keep its contents, so the caller can still use the state from before the
  // step.
  QCOMPARE(before, FillerConsumedSet({"a"}));
  QVERIFY(!consumeFillerTrack(tracks, before, 0).changed);
  QVERIFY(!consumeFillerTrack(tracks, before, 2).changed);
  QVERIFY(!consumeFillerTrack(tracks, before, -1).changed);
}

// With "consume" on, the current track joins the set before the search, so it can't be found
// again; with it off, the track stays a candidate.
void FillerTrackChoiceTest::deckStep_data() {
  QTest::addColumn<QStringList>("tracks");
  QTest::addColumn<QStringList>("consumed");
  QTest::addColumn<bool>("forward");
  QTest::addColumn<bool>("consume");
  QTest::addColumn<int>("current");
  QTest::addColumn<int>("index");
  QTest::addColumn<bool>("consumedChanged");
  QTest::addColumn<QString>("status");
  const QStringList abc{"a", "b", "c"};
  QTest::newRow("next wraps") << abc << QStringList() << true << false << 2 << 0 << false
                              << "Selected next track for Music deck A";
  QTest::newRow("previous") << abc << QStringList() << false << false << 2 << 1 << false
                            << "Selected previous track for Music deck A";
  QTest::newRow("previous wraps") << abc << QStringList() << false << false << 0 << 2 << false
                                  << "Selected previous track for Music deck A";
  // Stepping back from no track begins at the last position. That is "c", which is consumed, so
  // the search moves on to 1.
  QTest::newRow("previous from no track starts at the end")
      << abc << QStringList({"c"}) << false << false << -1 << 1 << false << "Selected previous track for Music deck A";
  QTest::newRow("next from no track starts at the beginning")
      << abc << QStringList() << true << false << -1 << 0 << false << "Selected next track for Music deck A";
  // "a" is consumed by the step and "b" was before, which leaves "c" at 2.
  QTest::newRow("consuming the current skips it") << abc << QStringList({"b"}) << true << true << 0 << 2 << true
                                                  << "Selected next track for Music deck A";
  // Nothing is left once "b" joins "a" and "c". The deck then gets index -1 and no status text,
  // but the grown set still has to be reported.
  QTest::newRow("consuming the last unconsumed empties the deck")
      << abc << QStringList({"a", "c"}) << true << true << 1 << -1 << true << QString();
  // From 1 the search passes 2 and 0, both consumed, and returns to 1. The same start with
  // "consume" on gives -1 in the row above.
  QTest::newRow("retain: own track comes round again") << abc << QStringList({"a", "c"}) << true << false << 1 << 1
                                                       << false << "Selected next track for Music deck A";
}

void FillerTrackChoiceTest::deckStep() {
  QFETCH(QStringList, tracks);
  QFETCH(QStringList, consumed);
  QFETCH(bool, forward);
  QFETCH(bool, consume);
  QFETCH(int, current);
  const FillerConsumedSet set(consumed.cbegin(), consumed.cend());
  const FillerDeckStepPlan plan = planFillerDeckStep(tracks, set, true, forward, consume, current);
  // Finding no track still counts as a change, because the deck has to let go of the one it held.
  QVERIFY(plan.changed);
  QTEST(plan.index, "index");
  QCOMPARE(plan.noneFound, plan.index < 0);
  QTEST(plan.consumedChanged, "consumedChanged");
  // value() yields an empty string for the rows with current -1, where at() would be out of
  // bounds. Those rows don't consume, so both sides come out false.
  QCOMPARE(plan.consumed.contains(tracks.value(current)), consume || set.contains(tracks.value(current)));
  QTEST(plan.status, "status");

  // An empty playlist is refused for whatever direction, consume setting and current index the row
  // brings.
  QVERIFY(!planFillerDeckStep({}, set, true, forward, consume, current).changed);
  QCOMPARE(planFillerDeckStep(tracks, {}, false, true, false, 0).status,
           QStringLiteral("Selected next track for Music deck B"));
}

// The deck list is the playlist without its consumed paths, with order and duplicates kept; "x" is
// in the set but not in the playlist and has no effect. Mapping back looks up the path, so deck
// position 3, "d", becomes playlist position 4. Position 4 is one past the four deck entries and
// gives -1.
void FillerTrackChoiceTest::deckListsAndTheirMapping() {
  const QStringList tracks{"a", "b", "c", "b", "d"};
  const FillerConsumedSet consumed{"c", "x"};
  QCOMPARE(fillerDeckTracks(tracks, consumed), QStringList({"a", "b", "b", "d"}));
  QCOMPARE(fillerDeckTracks(tracks, {}), tracks);
  QCOMPARE(fillerDeckTrackToPlaylistIndex(tracks, consumed, 0), 0);
  QCOMPARE(fillerDeckTrackToPlaylistIndex(tracks, consumed, 2), 1);  // second "b": its first place
  QCOMPARE(fillerDeckTrackToPlaylistIndex(tracks, consumed, 3), 4);
  QCOMPARE(fillerDeckTrackToPlaylistIndex(tracks, consumed, 4), -1);
  QCOMPARE(fillerDeckTrackToPlaylistIndex(tracks, consumed, -1), -1);
}

// Each draw is scaled to the range 0 to i by multiplying with i + 1 and dividing by 2^32. A
// remainder would not give these orders: 0x80000000 modulo 4 is 0, while scaling gives 2.
void FillerTrackChoiceTest::shuffleWithAFixedSourceMakesTheExactSwaps() {
  const QStringList abcd{"a", "b", "c", "d"};
  FixedSource low{{0}};
  // j = 0 each time: swaps (3,0), (2,0), (1,0).
  QCOMPARE(shuffleFillerTracks(abcd, -1, -1, low.source()).tracks, QStringList({"b", "c", "d", "a"}));
  // Four tracks take one draw each for i = 3, 2 and 1. The first place needs none, as nothing is
  // left to swap with.
  QCOMPARE(low.drawn, 3);

  // The order goes from abcd to abdc, then adbc, and the last swap exchanges a place with itself.
  FixedSource half{{0x80000000u}};
  // j = floor((i + 1) / 2): swaps (3,2), (2,1), (1,1).
  QCOMPARE(shuffleFillerTracks(abcd, -1, -1, half.source()).tracks, QStringList({"a", "d", "b", "c"}));

  // Three quarters of 4 is 3, a tiny value scales to 0, and the top value scales to just under 2,
  // hence 1. Only the middle swap moves anything: abcd becomes cbad.
  FixedSource mixed{{0xC0000000u, 0x00000001u, 0xFFFFFFFFu}};
  // i = 3: j = 3; i = 2: j = 0; i = 1: j = 1.
  QCOMPARE(shuffleFillerTracks(abcd, -1, -1, mixed.source()).tracks, QStringList({"c", "b", "a", "d"}));
}

// A shuffle that ends in the order it began with is altered by swapping the first track with the
// nearest later one whose path differs. "changed" stays false only where there is no such track.
void FillerTrackChoiceTest::shuffleForcesAChange_data() {
  QTest::addColumn<QStringList>("tracks");
  QTest::addColumn<QStringList>("shuffled");
  QTest::addColumn<bool>("changed");
  QTest::newRow("two tracks always swap") << QStringList({"a", "b"}) << QStringList({"b", "a"}) << true;
  QTest::newRow("identity swaps the first two") << QStringList({"a", "b", "c", "d"})
                                                << QStringList({"b", "a", "c", "d"}) << true;
  // Position 1 holds the same path as position 0, so swapping those two would show nothing;
  // position 2 is taken instead.
  QTest::newRow("first differing path is taken") << QStringList({"a", "a", "b"}) << QStringList({"b", "a", "a"})
                                                 << true;
  QTest::newRow("all the same: unchanged") << QStringList({"a", "a"}) << QStringList({"a", "a"}) << false;
  QTest::newRow("one track") << QStringList({"a"}) << QStringList({"a"}) << false;
  QTest::newRow("empty") << QStringList() << QStringList() << false;
}

void FillerTrackChoiceTest::shuffleForcesAChange() {
  QFETCH(QStringList, tracks);
  // The top value keeps every entry in place, so the shuffle comes out as it went in.
  FixedSource identity{{0xFFFFFFFFu}};
  // Scaled by i + 1, the top value falls just short of i + 1 and rounds down to i, so each place
  // swaps with itself.
  const FillerReorderPlan plan = shuffleFillerTracks(tracks, -1, -1, identity.source());
  QTEST(plan.tracks, "shuffled");
  QTEST(plan.changed, "changed");
}

// The real random source is used here, so single results can't be predicted and the test judges
// the distribution over many rounds.
void FillerTrackChoiceTest::shuffleOrdersAreUniform() {
  const QStringList abcd{"a", "b", "c", "d"};
  // With 24 possible orders this expects 2000 hits for an ordinary order and 4000 for the doubled
  // one.
  constexpr int rounds = 48000;
  std::map<QString, int> counts;
  for (int round = 0; round < rounds; ++round) {
    ++counts[shuffleFillerTracks(abcd, -1, -1, systemFillerRandomSource()).tracks.join(QString())];
  }
  // The unchanged order never comes out; it becomes "bacd", which therefore
  // turns up twice as often. The other 22 orders are equally likely.
  QCOMPARE(counts.count("abcd"), std::size_t(0));
  // Needed before the sum below: an order that never came up has no entry in the map and would add
  // nothing to it, however wrong its absence is.
  QCOMPARE(counts.size(), std::size_t(23));
  double chiSquare = 0;
  for (const auto& [order, count] : counts) {
    const double expected = rounds / 24.0 * (order == "bacd" ? 2 : 1);
    // A count of 2050 where 2000 are expected adds 50 * 50 / 2000 = 1.25.
    chiSquare += (count - expected) * (count - expected) / expected;
  }
  // 22 degrees of freedom: exceeded by chance about once in 10000 runs.
  QVERIFY2(chiSquare < 54.0, qPrintable(QString::number(chiSquare)));
}

// The decks hold positions 7 and 31 before the shuffle. Afterwards their indexes differ, but must
// point to the same paths.
void FillerTrackChoiceTest::shuffleKeepsTheDecksOnTheirTracks() {
  const QStringList tracks = paths(50);
  for (int round = 0; round < 20; ++round) {
    const FillerReorderPlan plan = shuffleFillerTracks(tracks, 7, 31, systemFillerRandomSource());
    QVERIFY(plan.changed);
    QCOMPARE(plan.tracks.at(plan.deckAIndex), tracks.at(7));
    QCOMPARE(plan.tracks.at(plan.deckBIndex), tracks.at(31));
    // Sorting both lists shows that no track was lost or doubled. The original needs it as well,
    // because as text "t10" comes before "t2".
    QStringList sorted = plan.tracks;
    std::sort(sorted.begin(), sorted.end());
    QStringList original = tracks;
    std::sort(original.begin(), original.end());
    QCOMPARE(sorted, original);
  }
  // Index 50 is one past the end and is treated like -1: no track before, none after.
  const FillerReorderPlan outside = shuffleFillerTracks(tracks, 50, -1, systemFillerRandomSource());
  QCOMPARE(outside.deckAIndex, -1);
  QCOMPARE(outside.deckBIndex, -1);
}

// Remembered tracks that still exist come first in their old order: a, b, d. The rest follow in
// their shuffled order: y, a, x, from positions 0, 2 and 3. The "a" at position 5 is therefore the
// one matched with the remembered entry, and the other copy counts as added.
void FillerTrackChoiceTest::unshuffleRestoresTheOrderAndKeepsEdits() {
  const QStringList unshuffled{"a", "b", "c", "d"};
  // While shuffled: "c" was removed, "x" and then "y" were added, "a" added twice.
  const QStringList shuffled{"y", "d", "a", "x", "b", "a"};
  const FillerReorderPlan plan = restoreUnshuffledFillerOrder(shuffled, unshuffled, 3, 1);
  QCOMPARE(plan.tracks, QStringList({"a", "b", "d", "y", "a", "x"}));
  QVERIFY(plan.changed);
  QCOMPARE(plan.deckAIndex, 5);  // "x"
  QCOMPARE(plan.deckBIndex, 2);  // "d"

  const FillerReorderPlan same = restoreUnshuffledFillerOrder(unshuffled, unshuffled, 0, 3);
  QVERIFY(!same.changed);
  QCOMPARE(same.deckBIndex, 3);
}

// Decks follow their path to its first place in the new list. Old index 2 is "c", now at 0; with
// two equal paths a deck on the second one moves to the first.
void FillerTrackChoiceTest::remapFollowsThePaths() {
  const FillerReorderPlan plan = remapFillerDeckIndexes({"a", "b", "c"}, {"c", "a"}, 1, 2);
  QVERIFY(plan.changed);
  QCOMPARE(plan.deckAIndex, -1);  // "b" is gone
  QCOMPARE(plan.deckBIndex, 0);
  QCOMPARE(remapFillerDeckIndexes({"a", "a"}, {"a", "a"}, 1, -1).deckAIndex, 0);
  QVERIFY(!remapFillerDeckIndexes({"a"}, {"a"}, 0, 0).changed);
}

void FillerTrackChoiceTest::preloadList_data() {
  QTest::addColumn<QStringList>("tracks");
  QTest::addColumn<int>("deckA");
  QTest::addColumn<int>("deckB");
  QTest::addColumn<int>("limit");
  QTest::addColumn<QStringList>("expected");
  const QStringList twenty = paths(20);
  // Positions 5 to 19 give 15 entries, and the modulo supplies t0 as the sixteenth. Although both
  // decks contribute, each path is listed once.
  QStringList sameDeck{twenty.at(5)};
  for (int i = 6; sameDeck.size() < 16; ++i) sameDeck.append(twenty.at(i % 20));
  QTest::newRow("both decks on 5") << twenty << 5 << 5 << 16 << sameDeck;
  QTest::newRow("decks apart interleave")
      << twenty << 0 << 10 << 6
      << QStringList({twenty[0], twenty[10], twenty[1], twenty[11], twenty[2], twenty[12]});
  // The walk starts at deck A's own track and goes round: 2, 3, 0, 1. It ends there, short of the
  // limit, because a path isn't listed twice.
  QTest::newRow("deck B without a track follows deck A")
      << paths(4) << 2 << -1 << 16 << QStringList({paths(4)[2], paths(4)[3], paths(4)[0], paths(4)[1]});
  QTest::newRow("wraps and stops when all listed") << paths(3) << 2 << 2 << 16 << QStringList({paths(3)[2], paths(3)[0], paths(3)[1]});
  // A limit of 0 means an empty list, not an unbounded one.
  QTest::newRow("no limit") << twenty << 0 << 0 << 0 << QStringList();
  QTest::newRow("empty playlist") << QStringList() << -1 << -1 << 16 << QStringList();
}

void FillerTrackChoiceTest::preloadList() {
  QFETCH(QStringList, tracks);
  QFETCH(int, deckA);
  QFETCH(int, deckB);
  QFETCH(int, limit);
  const QString pathA = tracks.value(deckA);
  const QString pathB = deckB >= 0 ? tracks.value(deckB) : QString();
  QTEST(upcomingFillerTracks(tracks, pathA, pathB, deckA, deckB, limit), "expected");
}

// The playlist called "Default" is chosen although another exists. Deck A gets its first
// unconsumed track, 0, and deck B the next after that: 1 is consumed, so 2. The other playlists
// stay in the table.
void FillerTrackChoiceTest::newEventReset() {
  const FillerPlaylistTable table{{"Party", {"/p.mp3"}}, {"Default", {"/a.mp3", "/b.mp3", "/c.mp3"}}};
  const FillerNewEventPlan plan = planFillerNewEventReset(table, {"/b.mp3"});
  QCOMPARE(plan.playlistName, QStringLiteral("Default"));
  QCOMPARE(plan.playlists, table);
  QCOMPARE(plan.tracks, table.value("Default"));
  QCOMPARE(plan.deckAIndex, 0);
  QCOMPARE(plan.deckBIndex, 2);
  QCOMPARE(plan.mode, QStringLiteral("manual"));
  QVERIFY(!plan.shuffle);
  QCOMPARE(plan.volume, 0.45);

  const FillerNewEventPlan fresh = planFillerNewEventReset({{"Party", {"/p.mp3"}}}, {});
  QCOMPARE(fresh.playlists.value("Default"), QStringList());
  // value() also returns an empty list for a missing key, so only this check shows that the
  // "Default" entry was really created.
  QVERIFY(fresh.playlists.contains("Default"));
  QCOMPARE(fresh.deckAIndex, -1);
  QCOMPARE(fresh.deckBIndex, -1);

  // A relative path in the preload list is made absolute.
  QCOMPARE(upcomingFillerTracks({"song.mp3"}, "song.mp3", QString(), 0, -1, 4),
           QStringList({QDir::current().absoluteFilePath("song.mp3")}));
}

// Runs the tests with a core application only, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(FillerTrackChoiceTest)
#include "tst_filler_track_choice.moc"
