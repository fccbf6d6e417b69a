// The background-music playlist and track-list reducers over the real core
// normaliser: playlist names and the table, adds with their limits, moves
// and removals that keep the decks on their tracks, and the import guard.
#include <QtTest>

#include "music/filler_playlists.h"

using namespace zarn::qtquick;

namespace {

// The number in the name equals the position, so paths(5).at(4) is "/music/t4.mp3" and
// paths(10000) ends in "/music/t9999.mp3". Rows below rely on that, and on "/new.mp3" never being
// generated. A different prefix gives a second list with no path in common.
QStringList paths(int count, const QString& prefix = "/music/t") {
  QStringList list;
  list.reserve(count);
  for (int i = 0; i < count; ++i) list.append(prefix + QString::number(i) + ".mp3");
  return list;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for its
// namesake, which then runs once per row. The object has no fields, so no test depends on another
// having run. The reducers return plans by value, and the tests compare them with the untouched
// inputs.
class FillerPlaylistsTest : public QObject {
  Q_OBJECT

 private slots:
  void namesAreNormalised_data();
  void namesAreNormalised();
  void createStoresTheCurrentListFirst();
  void selectAndRename();
  void deleteKeepsOnePlaylistAndPicksTheFirstName();
  void namesSortIgnoringCaseInAFixedOrder();
  void singleAdd_data();
  void singleAdd();
  void deckImport_data();
  void deckImport();
  void folderAppend();
  void move_data();
  void move();
  void removal_data();
  void removal();
  void importGuard();
};

// A name goes through whitespace clean-up, a length limit and a fallback to "Default". Spaces
// alone count as empty, so a playlist cannot end up with a name that looks blank.
void FillerPlaylistsTest::namesAreNormalised_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("expected");
  QTest::newRow("spaces only") << "    " << "Default";
  QTest::newRow("empty") << QString() << "Default";
  QTest::newRow("trimmed") << "  Party  " << "Party";
  // The limit is 80 characters: a longer name is cut, not refused, so two long names that differ
  // only after the cut end up the same.
  QTest::newRow("100 characters cut to 80") << QString(100, QLatin1Char('x')) << QString(80, QLatin1Char('x'));
  // U+0085 and the tab each turn into one space instead of vanishing, which would run the words
  // together as "LateNightMix".
  QTest::newRow("C1 control and tab") << QString::fromUtf8("Late\u0085Night\tMix") << "Late Night Mix";
  // U+2028 is a separator in Unicode, not a control character, so a filter for control characters
  // alone would let it through.
  QTest::newRow("line separator") << QString::fromUtf8("A\u2028B") << "A B";
  QTest::newRow("case kept") << "party" << "party";
}

void FillerPlaylistsTest::namesAreNormalised() {
  QFETCH(QString, name);
  QFETCH(QString, expected);
  QCOMPARE(normalizeFillerPlaylistName(name), expected);
}

// Creating a playlist also switches to it, so the tracks of the one being left must be saved
// first. The table holds an empty "Default" while the live list has one track; finding that track
// under "Default" afterwards proves the live list was written back.
void FillerPlaylistsTest::createStoresTheCurrentListFirst() {
  const FillerPlaylistTable table{{"Default", {}}, {"Party", {"/p/1.mp3", "/p/2.mp3"}}};
  const QStringList current{"/d/1.mp3"};

  const FillerPlaylistPlan created = planFillerPlaylistCreate("Chill", "Default", current, table);
  QVERIFY(created.changed);
  QVERIFY(!created.existed);
  QCOMPARE(created.name, QStringLiteral("Chill"));
  // A new playlist has no tracks, so deck A gets -1, the index for no track.
  QVERIFY(created.tracks.isEmpty());
  QCOMPARE(created.deckAIndex, -1);
  QCOMPARE(created.playlists.value("Default"), current);
  QVERIFY(created.playlists.contains("Chill"));
  QCOMPARE(created.status, QStringLiteral("Created Music playlist: Chill"));

  // Asking for a name that is already stored is not an error: the plan selects that playlist, with
  // its tracks intact and deck A on the first one. Both changed and existed are true, so existed
  // alone does not mean that nothing happened.
  const FillerPlaylistPlan existing = planFillerPlaylistCreate("Party", "Default", current, table);
  QVERIFY(existing.changed);
  QVERIFY(existing.existed);
  QCOMPARE(existing.tracks, table.value("Party"));
  QCOMPARE(existing.deckAIndex, 0);
  QCOMPARE(existing.playlists.value("Default"), current);
  QCOMPARE(existing.status, QStringLiteral("Selected Music playlist: Party"));

  // Names are case-sensitive: "party" is a new playlist beside "Party".
  QVERIFY(!planFillerPlaylistCreate("party", "Default", current, table).existed);

  // The name is normalised before it is used as a key, so the padded "  Party " overwrites the
  // "Party" entry instead of adding a second one beside it.
  const FillerStoredPlaylist stored = planStoreFillerPlaylist("  Party ", current, table);
  QCOMPARE(stored.name, QStringLiteral("Party"));
  QCOMPARE(stored.playlists.value("Party"), current);
}

// Selecting reads the tracks from the table, while renaming takes them from the live list passed
// in. The new name is the first argument of the rename and the current name the second.
void FillerPlaylistsTest::selectAndRename() {
  const FillerPlaylistTable table{{"Default", {}}, {"Party", {"/p/1.mp3"}}};

  const FillerPlaylistPlan selected = planFillerPlaylistSelect("Party", table);
  QVERIFY(selected.changed);
  QCOMPARE(selected.tracks, table.value("Party"));
  QCOMPARE(selected.deckAIndex, 0);
  QCOMPARE(selected.status, QStringLiteral("Selected Music playlist: Party"));
  // The index follows the list that was selected: 0 when there is a first track, -1 when the list
  // is empty.
  QCOMPARE(planFillerPlaylistSelect("Default", table).deckAIndex, -1);
  QVERIFY(!planFillerPlaylistSelect("Missing", table).changed);

  // Renaming a playlist to its own name does nothing and gives no status. It has to be told apart
  // from the next case, because the name is in the table here too and would otherwise be reported
  // as taken.
  const FillerPlaylistPlan same = planFillerPlaylistRename("Party", "Party", {"/x.mp3"}, table);
  QVERIFY(same.sameName);
  QVERIFY(!same.changed);
  QVERIFY(same.status.isEmpty());

  const FillerPlaylistPlan taken = planFillerPlaylistRename("Default", "Party", {"/x.mp3"}, table);
  QVERIFY(taken.existed);
  QVERIFY(!taken.changed);
  QCOMPARE(taken.status, QStringLiteral("A Music playlist with that name already exists"));

  // "party" and "Party" differ, so changing only the case is a real rename. The old key goes, the
  // number of playlists stays at two, and the new entry holds the live tracks /x.mp3 and /y.mp3,
  // not the stored /p/1.mp3.
  const QStringList current{"/x.mp3", "/y.mp3"};
  const FillerPlaylistPlan renamed = planFillerPlaylistRename("party", "Party", current, table);
  QVERIFY(renamed.changed);
  QCOMPARE(renamed.name, QStringLiteral("party"));
  QCOMPARE(renamed.tracks, current);
  QCOMPARE(renamed.playlists.keys(), QStringList({"Default", "party"}));
  QCOMPARE(renamed.playlists.value("party"), current);
  QCOMPARE(renamed.deckAIndex, 0);
  QCOMPARE(renamed.status, QStringLiteral("Renamed Music playlist: party"));
}

// After a delete there must still be a current playlist, so the plan names the next one and brings
// its tracks and deck A index along.
void FillerPlaylistsTest::deleteKeepsOnePlaylistAndPicksTheFirstName() {
  // Removing the only playlist puts an empty "Default" in its place, so the table does not become
  // empty.
  const FillerPlaylistPlan last = planFillerPlaylistDelete("Party", {{"Party", {"/p.mp3"}}});
  QVERIFY(last.changed);
  QCOMPARE(last.name, QStringLiteral("Default"));
  QCOMPARE(last.playlists, FillerPlaylistTable({{"Default", {}}}));
  QCOMPARE(last.deckAIndex, -1);
  QCOMPARE(last.status, QStringLiteral("Deleted Music playlist"));

  // The remaining names are charlie, Zed and alpha. Ignoring case, alpha comes first; a plain
  // character comparison would pick Zed, since capitals sort before small letters.
  const FillerPlaylistPlan next =
      planFillerPlaylistDelete("b", {{"b", {}}, {"charlie", {}}, {"Zed", {}}, {"alpha", {"/a.mp3"}}});
  QCOMPARE(next.name, QStringLiteral("alpha"));
  QCOMPARE(next.tracks, QStringList({"/a.mp3"}));
  QCOMPARE(next.deckAIndex, 0);

  // Deleting a name that is not stored still picks a current playlist.
  QCOMPARE(planFillerPlaylistDelete("Gone", {{"Solo", {}}}).name, QStringLiteral("Solo"));
}

// "A" and "a" are equal when case is ignored, so a second, case-sensitive comparison settles the
// tie with the capital first. Without it their order could depend on the order of the input. A
// case-sensitive sort alone would give A, Alpha, C, a, b.
void FillerPlaylistsTest::namesSortIgnoringCaseInAFixedOrder() {
  const FillerPlaylistTable table{{"b", {}}, {"Alpha", {}}, {"a", {}}, {"C", {}}, {"A", {}}};
  QCOMPARE(sortedFillerPlaylistNames(table), QStringList({"A", "a", "Alpha", "b", "C"}));
}

// Every row gives the list and deck A before the add, then the expected result. switchToManual
// needs both a mode that is off and a track that was really added: the duplicate and full rows
// have the mode off and still expect false.
void FillerPlaylistsTest::singleAdd_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QStringList>("tracks");
  QTest::addColumn<int>("deckA");
  QTest::addColumn<bool>("modeOff");
  QTest::addColumn<bool>("added");
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("newDeckA");
  QTest::addColumn<bool>("switchToManual");
  QTest::addColumn<QString>("status");

  // Only the first track of an empty list is given to deck A, moving it from -1 to 0. The rows
  // with tracks already present leave a deck without a track alone.
  QTest::newRow("first track, mode off") << "/m/a.mp3" << QStringList() << -1 << true << true << 0 << 0 << true
                                         << "Added Music track";
  QTest::newRow("appended, deck A stays") << "/m/c.mp3" << QStringList({"/m/a.mp3", "/m/b.mp3"}) << 1 << false
                                          << true << 2 << 1 << false << "Added Music track";
  QTest::newRow("deck A without a track stays so")
      << "/m/c.mp3" << QStringList({"/m/a.mp3"}) << -1 << false << true << 1 << -1 << false << "Added Music track";
  // The limit is the last index after the add: with two tracks then in the list, 7 becomes 1, not
  // 0.
  QTest::newRow("deck A past the end is pulled back")
      << "/m/c.mp3" << QStringList({"/m/a.mp3"}) << 7 << false << true << 1 << 1 << false << "Added Music track";
  // A duplicate returns index -1, not the position of the existing track. The deck import below
  // differs here.
  QTest::newRow("exact duplicate") << "/m/a.mp3" << QStringList({"/m/a.mp3"}) << 0 << true << false << -1 << 0
                                   << false << "Music track is already in the playlist";
  QTest::newRow("differs only in case: another file")
      << "/m/A.mp3" << QStringList({"/m/a.mp3"}) << 0 << false << true << 1 << 0 << false << "Added Music track";
  // A list of 10000 tracks is at the limit and refuses another; the next row shows that 9999 still
  // leaves room for one, at index 9999.
  QTest::newRow("full") << "/new.mp3" << paths(10000) << 3 << true << false << -1 << 3 << false
                        << "Music playlist is full";
  QTest::newRow("one below full") << "/new.mp3" << paths(9999) << 3 << false << true << 9999 << 3 << false
                                  << "Added Music track";
}

// QTEST compares a value with the column of that name in the current row.
void FillerPlaylistsTest::singleAdd() {
  QFETCH(QString, path);
  QFETCH(QStringList, tracks);
  QFETCH(int, deckA);
  QFETCH(bool, modeOff);
  const FillerTrackAddPlan plan = planFillerTrackAdd(path, tracks, deckA, modeOff);
  QTEST(plan.added, "added");
  QTEST(plan.index, "index");
  QTEST(plan.deckAIndex, "newDeckA");
  QTEST(plan.switchToManual, "switchToManual");
  QTEST(plan.status, "status");
  // The flags are derived from the expected texts: "already" occurs only in the duplicate message
  // and "full" only in the limit message, so a successful add must leave both false.
  QCOMPARE(plan.duplicate, plan.status.contains("already"));
  QCOMPARE(plan.full, plan.status.contains("full"));
  // A refused add must hand back the list at its old length, so a caller can take over plan.tracks
  // in either case.
  QCOMPARE(plan.tracks.size(), tracks.size() + (plan.added ? 1 : 0));
  if (plan.added) QCOMPARE(plan.tracks.constLast(), path);
}

// Importing to a deck needs a position to load, so a path already in the list is a success without
// an add: the plan returns where it is, with an empty status.
void FillerPlaylistsTest::deckImport_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QStringList>("tracks");
  QTest::addColumn<bool>("added");
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("status");
  const QStringList five = paths(5);
  QTest::newRow("already the fifth track") << five.at(4) << five << false << 4 << QString();
  // The search comes before the limit check. In the other order, a track that is already in a full
  // list could not be loaded to a deck.
  QTest::newRow("present in a full list") << "/music/t9999.mp3" << paths(10000) << false << 9999 << QString();
  QTest::newRow("new path") << "/new.mp3" << five << true << 5 << "Added Music track";
  QTest::newRow("differs only in case") << "/music/T0.mp3" << five << true << 5 << "Added Music track";
  QTest::newRow("full") << "/new.mp3" << paths(10000) << false << -1 << "Music playlist is full";
}

// All rows start with deck A on 2 and the mode off, so deck A must stay put and the switch to
// manual depends on the add alone.
void FillerPlaylistsTest::deckImport() {
  QFETCH(QString, path);
  QFETCH(QStringList, tracks);
  const FillerTrackAddPlan plan = planFillerDeckImportTrack(path, tracks, 2, true);
  QTEST(plan.added, "added");
  QTEST(plan.index, "index");
  QTEST(plan.status, "status");
  QCOMPARE(plan.deckAIndex, 2);
  QCOMPARE(plan.switchToManual, plan.added);
  QCOMPARE(plan.full, plan.status == "Music playlist is full");
  // The index must point at the requested path whether it was found or added. The guard keeps the
  // -1 of a full list away from at(), which requires a valid position.
  if (plan.index >= 0) QCOMPARE(plan.tracks.at(plan.index), path);
}

void FillerPlaylistsTest::folderAppend() {
  // Duplicates in the list and within the scan are left out; order is kept.
  const FillerTrackAddPlan some =
      planFillerTracksAppend({"/m/b.mp3", "/m/c.mp3", "/m/c.mp3", "/m/B.mp3"}, {"/m/a.mp3", "/m/b.mp3"}, 1, true);
  // Of the four scanned paths, b is already listed and the second c repeats the first, so two are
  // added. "/m/B.mp3" counts as a different file from "/m/b.mp3". The index 2 is the position of
  // the first new track.
  QCOMPARE(some.tracks, QStringList({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/B.mp3"}));
  QCOMPARE(some.addedCount, 2);
  QCOMPARE(some.index, 2);
  QCOMPARE(some.deckAIndex, 1);
  QVERIFY(some.switchToManual);
  QCOMPARE(some.status, QStringLiteral("Added 2 Music tracks"));

  const FillerTrackAddPlan first = planFillerTracksAppend({"/m/a.mp3"}, {}, -1, false);
  QCOMPARE(first.deckAIndex, 0);
  QCOMPARE(first.index, 0);
  QVERIFY(!first.switchToManual);

  // An append that adds nothing still has a status with the count, unlike other plans that change
  // nothing, and it leaves the mode alone.
  const FillerTrackAddPlan none = planFillerTracksAppend({"/m/a.mp3"}, {"/m/a.mp3"}, 0, true);
  QVERIFY(!none.added);
  QCOMPARE(none.index, -1);
  QVERIFY(!none.switchToManual);
  QCOMPARE(none.status, QStringLiteral("Added 0 Music tracks"));

  // Stops at exactly 10000; the first new track sits at the old count.
  const FillerTrackAddPlan capped = planFillerTracksAppend(paths(50, "/new/"), paths(9990), 4, false);
  // There is room for 10 of the 50 paths, numbered 0 to 9, which makes "/new/9.mp3" the last one
  // in.
  QCOMPARE(capped.tracks.size(), 10000);
  QCOMPARE(capped.addedCount, 10);
  QCOMPARE(capped.index, 9990);
  QCOMPARE(capped.tracks.constLast(), QStringLiteral("/new/9.mp3"));
  // The flag means that the list had no room at the start. Here it reaches the limit but some
  // tracks got in, so full stays false; the next line starts at 10000 and sets it.
  QVERIFY(!capped.full);
  QVERIFY(planFillerTracksAppend({"/x.mp3"}, paths(10000), 0, false).full);
}

// A move takes one track out and puts it back at the clamped target, so the decks need new indexes
// to stay on their tracks. In the first row 2 + 10 is cut to 4: deck B was on the moved track and
// follows it to 4, while deck A on 3 slides up to 2.
void FillerPlaylistsTest::move_data() {
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("offset");
  QTest::addColumn<int>("deckA");
  QTest::addColumn<int>("deckB");
  QTest::addColumn<bool>("changed");
  QTest::addColumn<int>("to");
  QTest::addColumn<int>("newDeckA");
  QTest::addColumn<int>("newDeckB");
  // A list of five tracks throughout.
  QTest::newRow("down past the end stops at the last") << 2 << 10 << 3 << 2 << true << 4 << 2 << 4;
  // The track goes from 3 to 1, which pushes the tracks at 1 and 2 one place down the list; the
  // decks on them go to 2 and 3.
  QTest::newRow("up: decks between shift down") << 3 << -2 << 1 << 2 << true << 1 << 2 << 3;
  QTest::newRow("decks outside the range stay") << 1 << 1 << 0 << 4 << true << 2 << 0 << 4;
  QTest::newRow("deck without a track stays so") << 0 << 4 << -1 << 0 << true << 4 << -1 << 4;
  // The target -1 is clamped to 0, which is where the track already is, so the plan reports no
  // change.
  QTest::newRow("first moved up: nowhere to go") << 0 << -1 << 0 << 1 << false << 0 << 0 << 1;
  QTest::newRow("no offset") << 2 << 0 << 2 << 2 << false << 2 << 2 << 2;
  // With five tracks the last index is 4, so 5 is refused before any clamping, and to simply
  // repeats from.
  QTest::newRow("from out of range") << 5 << -1 << 4 << 4 << false << 5 << 4 << 4;
  // Adding this offset to 1 in plain int arithmetic would overflow, which is undefined in C++. The
  // move must end at the last index, 4, with deck B sliding from 4 to 3.
  QTest::newRow("huge offset does not overflow") << 1 << std::numeric_limits<int>::max() << 1 << 4 << true << 4 << 4
                                                 << 3;
}

void FillerPlaylistsTest::move() {
  QFETCH(int, from);
  QFETCH(int, offset);
  QFETCH(int, deckA);
  QFETCH(int, deckB);
  const FillerTrackMovePlan plan = planFillerTrackMove(from, offset, 5, deckA, deckB);
  QTEST(plan.changed, "changed");
  QTEST(plan.to, "to");
  QTEST(plan.deckAIndex, "newDeckA");
  QTEST(plan.deckBIndex, "newDeckB");
  QCOMPARE(plan.status, plan.changed ? QStringLiteral("Moved Music track") : QString());
}

// Positions arrive as loose variants and come out as valid, unique indexes in descending order. A
// caller can remove them one by one in that order, because taking out a later track does not shift
// the earlier ones.
void FillerPlaylistsTest::removal_data() {
  QTest::addColumn<QVariantList>("positions");
  QTest::addColumn<int>("deckA");
  QTest::addColumn<int>("deckB");
  QTest::addColumn<QList<int>>("removed");
  QTest::addColumn<bool>("lost");
  QTest::addColumn<int>("newDeckA");
  QTest::addColumn<int>("newDeckB");
  QTest::addColumn<int>("replacement");
  QTest::addColumn<QString>("status");
  // A list of five tracks throughout.
  QTest::newRow("duplicates and out of range dropped")
      << QVariantList{1, 1, 7} << 3 << 0 << QList<int>{1} << false << 2 << 0 << -1 << "Removed Music track";
  // A deck moves up by the number of removed tracks before it: deck A on 1 loses only track 0 and
  // goes to 0, deck B on 3 loses tracks 0 and 2 and goes to 1.
  QTest::newRow("several, descending, decks shift")
      << QVariantList{0, 4, 2} << 1 << 3 << QList<int>{4, 2, 0} << false << 0 << 1 << -1 << "Removed 3 Music tracks";
  // Deck A's own track is gone, so it gets -1. The remaining tracks are the old 0, 1 and 4, and
  // the replacement 2 is the old track 4, which moved into the gap.
  QTest::newRow("deck A lost its track: replacement")
      << QVariantList{3, 2} << 2 << 4 << QList<int>{3, 2} << true << -1 << 2 << 2 << "Removed 2 Music tracks";
  // Deck A had no track to begin with, so losing deck B's track also yields a replacement: 3, the
  // last of the four that remain.
  QTest::newRow("deck B lost, deck A without a track")
      << QVariantList{4} << -1 << 4 << QList<int>{4} << true << -1 << -1 << 3 << "Removed Music track";
  // The replacement is for deck A only. As deck A keeps its track here, it stays -1 although
  // deckLostTrack is true.
  QTest::newRow("deck B lost, deck A keeps its track")
      << QVariantList{4} << 1 << 4 << QList<int>{4} << true << 1 << -1 << -1 << "Removed Music track";
  QTest::newRow("everything removed") << QVariantList{0, 1, 2, 3, 4} << 0 << 1 << QList<int>{4, 3, 2, 1, 0} << true
                                      << -1 << -1 << -1 << "Removed 5 Music tracks";
  // Whole numbers are accepted as a double or as text. Both removed tracks come before deck A,
  // which goes from 4 to 2; deck B on 1 is not affected.
  QTest::newRow("numbers as doubles and texts") << QVariantList{2.0, QStringLiteral("3")} << 4 << 1
                                                << QList<int>{3, 2} << false << 2 << 1 << -1
                                                << "Removed 2 Music tracks";
  // Each entry fails for its own reason: text that is no number, a fraction, a bool, a negative,
  // one past the end, and an invalid variant. The bool needs its own check, because QVariant would
  // convert true to 1 and remove a real track.
  QTest::newRow("nothing usable") << QVariantList{QStringLiteral("x"), 1.5, true, -1, 5, QVariant()} << 1 << 2
                                  << QList<int>{} << false << 1 << 2 << -1 << QString();
}

void FillerPlaylistsTest::removal() {
  QFETCH(QVariantList, positions);
  QFETCH(int, deckA);
  QFETCH(int, deckB);
  QFETCH(QList<int>, removed);
  const FillerTrackRemovalPlan plan = planFillerTrackRemoval(positions, 5, deckA, deckB);
  QCOMPARE(plan.changed, !removed.isEmpty());
  QCOMPARE(plan.removedPositions, removed);
  QTEST(plan.deckLostTrack, "lost");
  QTEST(plan.deckAIndex, "newDeckA");
  QTEST(plan.deckBIndex, "newDeckB");
  QTEST(plan.replacementDeckAIndex, "replacement");
  QTEST(plan.status, "status");
}

// An import may finish after the user has moved on, so its target is checked by name and track
// list together. The last argument only chooses between the folder and the deck wording of the
// refusal.
void FillerPlaylistsTest::importGuard() {
  const QStringList tracks{"/a.mp3", "/b.mp3"};
  QVERIFY(checkFillerImportTarget("Party", tracks, "Party", tracks, true).ok);
  const FillerImportCheck renamed = checkFillerImportTarget("Party 2", tracks, "Party", tracks, true);
  QVERIFY(!renamed.ok);
  QCOMPARE(renamed.status, QStringLiteral("Playlist changed; folder import cancelled"));
  // The same tracks in another order count as a change too, since an index worked out for one
  // order would mean a different track in the other.
  const FillerImportCheck edited = checkFillerImportTarget("Party", {"/b.mp3", "/a.mp3"}, "Party", tracks, false);
  QVERIFY(!edited.ok);
  QCOMPARE(edited.status, QStringLiteral("Playlist changed; deck import cancelled"));
  QVERIFY(!checkFillerImportTarget("Party", {"/a.mp3"}, "Party", tracks, true).ok);
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc include below it is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(FillerPlaylistsTest)
#include "tst_filler_playlists.moc"
