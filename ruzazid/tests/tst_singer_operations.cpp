// Singer operations of the operator state against a real core: the roster
// with removed queues in the venue repository, order and states, finishing
// a turn and starting the next, Next and Previous, music between singers,
// and the local control channel's rotation commands.
#include <QtTest>

#include "rotation_operations_probe.h"

namespace {

// Packs the ids into the list that deleteSingers and removeQueueEntries take. Nothing is filtered,
// so duplicate, unknown and negative ids reach the operator state exactly as a test wrote them.
QVariantList ids(std::initializer_list<int> values) {
  QVariantList list;
  for (const int v : values) list << v;
  return list;
}

}  // namespace

// Each test builds its own RotationOperationsProbe, so singers, queue and undo steps start afresh
// for every data row. Only home_ outlives a test, which is why it is prepared once and its saved
// event is dropped between runs.
class SingerOperationsTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  // QtTest runs this once before the other slots and skips them all if the check fails, so no
  // probe is built without a prepared home.
  void initTestCase() { QVERIFY(home_.prepare()); }
  // Runs before each data row too, not just each test function, so an event saved by one row is
  // not there for the next row's probe.
  void init() { home_.forgetSavedEvent(); }

  // ---- Roster ----

  void addSinger_data() {
    // An empty stored column means no singer is created. That is separate from result, because
    // picking an existing name stores nothing and still returns true.
    QTest::addColumn<bool>("titleCase");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("status");
    QTest::addRow("title case") << true << "  ann   lee " << true << "Ann Lee" << "Added singer Ann Lee";
    QTest::addRow("as typed") << false << "  ann   lee " << true << "ann lee" << "Added singer ann lee";
    // The name differs from Ben Ox in case and inner spacing and still matches. Title casing is
    // off here, so the match can't come from that conversion.
    QTest::addRow("existing name selects") << false << "BEN  OX" << true << "" << "Ben Ox is already in the singer rotation";
    QTest::addRow("white space only") << false << " \t " << false << "" << "before";
  }
  void addSinger() {
    QFETCH(bool, titleCase);
    QFETCH(QString, name);
    QFETCH(bool, result);
    QFETCH(QString, stored);
    QFETCH(QString, status);
    RotationOperationsProbe s;
    s.setTitleCase(titleCase);
    // With this on, a newly added singer raises songSearchRequested, which the spy below counts
    // once.
    s.setAutoOpenPicker(true);
    s.singer("Ben Ox");
    s.singer("Cy");
    s.refresh();
    // A known text shows whether the call wrote a status at all: the white space row expects it to
    // survive.
    s.setStatusText("before");
    QSignalSpy picker(&s, &ZarnQtQuickOperatorState::songSearchRequested);
    QCOMPARE(s.addSinger(name), result);
    QCOMPARE(s.status(), status);
    QCOMPARE(zarn_core_singer_count(s.c()), stored.isEmpty() ? 2 : 3);
    if (stored.isEmpty()) {
      // Neither selecting an existing singer nor refusing a blank name may leave an undo step. Ben
      // Ox was seeded first, so selecting him gives index 0.
      QCOMPARE(s.undoCount(), 0);
      if (result) QCOMPARE(s.selectedSingerIndex(), 0);
      return;
    }
    QStringList names;
    // The new name is looked for at any place, since where it lands is the subject of insertModes.
    for (int n = 0; n < 3; ++n) names << QString::fromUtf8(zarn_core_singer_name(s.c(), n));
    QVERIFY(names.contains(stored));
    QCOMPARE(picker.size(), 1);
    QCOMPARE(s.lastUndoLabel(), QString("Add singer"));
  }

  void insertModes_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("place");
    // With four singers, half gives place 4 / 2 = 2, so the order becomes A, B, E, C, D. The last
    // place is 4, the old count.
    QTest::addRow("half") << "half" << 2;
    QTest::addRow("always last") << "alwaysLast" << 4;
  }
  void insertModes() {
    QFETCH(QString, mode);
    QFETCH(int, place);
    RotationOperationsProbe s;
    s.setInsertMode(mode);
    for (const char* name : {"A", "B", "C", "D"}) s.singer(name);
    s.refresh();
    QVERIFY(s.addSinger("E"));
    QCOMPARE(QString::fromUtf8(zarn_core_singer_name(s.c(), place)), QString("E"));
    // The selection has to follow the new singer to the place the mode chose, not stay at an old
    // index.
    QCOMPARE(s.selectedSingerIndex(), place);
  }

  void renameAndDelete() {
    RotationOperationsProbe s;
    const QList<int> singers{s.singer("Ann"), s.singer("Ben"), s.singer("Cy")};
    s.refresh();
    s.renameSinger(1, "  Benny  ");
    QCOMPARE(QString::fromUtf8(zarn_core_singer_name(s.c(), 1)), QString("Benny"));
    QCOMPARE(s.status(), QString("Renamed singer"));
    // One unknown id rejects the whole request: Ann's valid id is in the list, yet all three
    // singers remain.
    s.deleteSingers(ids({singers[0], 4242}));
    QCOMPARE(s.status(), QString("Singer selection changed. Select the singers again."));
    QCOMPARE(zarn_core_singer_count(s.c()), 3);
    // Three ids name two singers. The repeated one must count once, both for the deletion and for
    // the number in the status.
    s.deleteSingers(ids({singers[2], singers[2], singers[0]}));
    QCOMPARE(s.status(), QString("Deleted 2 singers"));
    QCOMPARE(s.singerOrder(), QList<int>{singers[1]});
    QCOMPARE(s.lastUndoLabel(), QString("Delete selected singers"));
    // The bulk delete is a single undo step, so one undo takes the count from 1 back to 3.
    s.undo();
    QCOMPARE(zarn_core_singer_count(s.c()), 3);
  }

  // Follows a queue through its whole cycle: deleting a singer writes the queue to the venue
  // repository under the lower-case name, and adding the singer again either restores it or
  // discards it. Two records exist at once, to show that handling one leaves the other alone.
  void removedQueueComesBack() {
    RotationOperationsProbe s;
    s.selectVenue();
    qint64 now = 1767225600000;  // 2026-01-01T00:00:00Z
    // The probe gets the address of now, so this variable must outlive its use and decides the
    // removal and queue times checked below.
    s.setClock(&now);
    const QList<int> songs{s.song(1), s.song(2), s.song(3), s.song(4)};
    const int ann = s.singer("Ann");
    const int ben = s.singer("Ben");
    const int cy = s.singer("Cy");
    s.enqueue(songs[0], ann);
    // The duet sits in the middle of Ann's three songs, so it is found at index 1 both in the
    // saved record and in the restored queue.
    const int duet = s.enqueue(songs[1], ann);
    s.enqueue(songs[2], ann);
    s.enqueue(songs[3], ben);
    QVERIFY(zarn_core_set_queue_entry_partners(s.c(), duet, QList<qint32>{ben, cy}.constData(), 2, "Gus"));
    s.refresh();
    // A singer still in the rotation has nothing to restore; the record appears only with the
    // deletion.
    QCOMPARE(s.restorableSingerQueueCount("Ann"), 0);
    s.deleteSinger(0);
    QCOMPARE(s.status(), QString("Deleted singer"));
    // The lookup ignores outer spaces and case, so this finds the record stored under the key ann.
    QCOMPARE(s.restorableSingerQueueCount("  ANN "), 3);
    const QJsonObject record = s.venueRepository().value("removedSingerQueues").toObject().value("ann").toObject();
    QCOMPARE(record.value("removedAt").toString(), QString("2026-01-01T00:00:00.000Z"));
    // Ben, Cy and the guest Gus make three: the record keeps guests in the same array as singers.
    QCOMPARE(record.value("queue").toArray().at(1).toObject().value("partners").toArray().size(), 3);
    // A later leaver's record joins Ann's rather than replacing the lot.
    s.deleteSinger(0);  // Ben
    QCOMPARE(s.restorableSingerQueueCount("Ann"), 3);
    QCOMPARE(s.restorableSingerQueueCount("Ben"), 1);
    // The saved roster shrinks with the live one. After Ann and Ben have gone, Cy is the one
    // singer left in it.
    QCOMPARE(s.venueRepository().value("singers").toArray().size(), 1);

    // A restore uses up the record, so Ann's count drops to 0 and the same songs can't be brought
    // back twice. Ben's record stays at 1.
    s.addSingerWithRestore("Ann", true);
    QCOMPARE(s.status(), QString("Restored 3 queued songs for Ann"));
    QCOMPARE(s.restorableSingerQueueCount("Ann"), 0);
    QCOMPARE(s.restorableSingerQueueCount("Ben"), 1);
    // The returning singer's id is read through the selection, as the id held from before the
    // deletion need not apply any more.
    const int back = s.singerOrder().at(s.selectedSingerIndex());
    const QList<int> restored = s.queueOf(back);
    QCOMPARE(restored.size(), 3);
    // Ben left, Cy stays; the guest comes back too.
    QString guest;
    QCOMPARE(s.partnersOfEntry(restored[1], &guest), QList<int>{cy});
    QCOMPARE(guest, QString("Gus"));
    // The clock stands still in this test, so the restored entry's queue time can be compared to
    // the exact millisecond.
    QCOMPARE(s.queuedAt().value(restored[0]), now);
    QCOMPARE(s.lastUndoLabel(), QString("Restore singer queue"));

    // Declining the restore still settles the matter: Ben comes in with an empty queue and his
    // record is dropped.
    s.addSingerWithRestore("Ben", false);
    QCOMPARE(s.restorableSingerQueueCount("Ben"), 0);
    QCOMPARE(s.queueOf(s.singerOrder().at(s.selectedSingerIndex())).size(), 0);
  }

  // The saved record is the only copy of the removed queue, so it may be given up only once the
  // restore has really begun. This test makes the first attempt fail and then repeats it.
  void restoreThatCannotBeginKeepsTheRecord() {
    RotationOperationsProbe s;
    s.selectVenue();
    const int ann = s.singer("Ann");
    s.singer("Ben");
    s.enqueue(s.song(1), ann);
    s.refresh();
    s.deleteSinger(0);
    // A plain add puts Ann back without touching her record, so the count is still 1 afterwards.
    QVERIFY(s.addSinger("Ann"));
    QCOMPARE(s.restorableSingerQueueCount("Ann"), 1);
    // Ann is there already, so the add needs no action; the restore's does.
    s.holdTimelineAction(true);
    s.addSingerWithRestore("Ann", true);
    s.holdTimelineAction(false);
    QCOMPARE(s.status(), QString("Session Timeline History is unavailable"));
    // The failed attempt must leave the record in place; without it the second call would have no
    // song to restore.
    QCOMPARE(s.restorableSingerQueueCount("Ann"), 1);
    s.addSingerWithRestore("Ann", true);
    QCOMPARE(s.status(), QString("Restored 1 queued song for Ann"));
  }

  // Deleting the singer whose song is playing has to end the performance as well: the flags are
  // cleared, the position goes from 4000 to 0 and the core holds no current song.
  void deletingTheLoadedSinger() {
    RotationOperationsProbe s;
    const int ann = s.singer("Ann");
    const int ben = s.singer("Ben");
    const int entry = s.enqueue(s.song(1), ann);
    s.enqueue(s.song(2), ben);
    s.load(entry, "playing");
    s.setPosition(4000);
    s.moveSinger(1, -1);  // asks; nothing recorded
    // deleteSinger takes a place in the rotation, not an id, so the id is converted first.
    s.deleteSinger(s.singerIndex(ann));
    QVERIFY(!s.armed() && !s.started() && !s.completed());
    QCOMPARE(s.playbackPositionMilliseconds(), 0.0);
    QCOMPARE(zarn_core_current_song_id(s.c()), 0);
    // Undo would bring the performance back without its flags.
    QCOMPARE(s.undoCount(), 0);
    // The time at which Ann entered is forgotten with her; -1 means there is none.
    QCOMPARE(s.enteredAt(ann), qint64(-1));
  }

  // ---- Order and states ----

  void moveSingers() {
    RotationOperationsProbe s;
    const QList<int> singers{s.singer("A"), s.singer("B"), s.singer("C")};
    s.refresh();
    // Moving the top singer up or the last one down has nowhere to go. Both calls must leave the
    // order alone and record no undo step.
    s.moveSinger(0, -1);
    s.moveSinger(2, 1);
    QCOMPARE(s.undoCount(), 0);
    QCOMPARE(s.singerOrder(), singers);
    // A target of -1 means the end of the rotation, so B goes from place 1 to behind C.
    s.moveSingerBefore(1, -1);
    QCOMPARE(s.singerOrder(), (QList<int>{singers[0], singers[2], singers[1]}));
    QCOMPARE(s.status(), QString("Moved singer"));
    s.undo();
    QCOMPARE(s.singerOrder(), singers);
  }

  void newTopSinger_data() {
    QTest::addColumn<QString>("playback");
    QTest::addColumn<bool>("topHasSong");
    QTest::addColumn<QString>("message");
    QTest::addRow("stopped loads at once") << "stopped" << true << "";
    QTest::addRow("playing asks to start") << "playing" << true
        << "Move the singer and start the new top singer? The interrupted performance will return to its queue "
           "without being marked completed.";
    QTest::addRow("playing, nothing queued") << "playing" << false
        << "The new top singer has no queued song. Move the singer and stop playback? The interrupted performance "
           "will return to its queue without being marked completed.";
  }
  // Ben is moved above Ann while her song is loaded. If it is stopped, his song replaces it
  // straight away. If it is playing, the move is held until confirmQueueActivation carries out
  // both the reorder and the change of performance.
  void newTopSinger() {
    QFETCH(QString, playback);
    QFETCH(bool, topHasSong);
    QFETCH(QString, message);
    RotationOperationsProbe s;
    const int ann = s.singer("Ann");
    const int ben = s.singer("Ben");
    const int annSong = s.enqueue(s.song(1), ann);
    // This second song makes the final count telling: Ann's queue has 2 entries only if the
    // interrupted song came back to join this one.
    s.enqueue(s.song(9), ann);
    const int benSong = topHasSong ? s.enqueue(s.song(2), ben) : 0;
    s.load(annSong, playback);
    QSignalSpy asked(&s, &ZarnQtQuickOperatorState::queueActivationConfirmationRequested);
    QSignalSpy committed(&s, &ZarnQtQuickOperatorState::singerOrderCommitted);
    s.moveSinger(1, -1);
    if (message.isEmpty()) {
      QCOMPARE(asked.size(), 0);
      QCOMPARE(s.singerOrder(), (QList<int>{ben, ann}));
      QCOMPARE(zarn_core_current_entry_id(s.c()), benSong);
      QCOMPARE(committed.size(), 1);
      return;
    }
    QCOMPARE(asked.first().first().toString(), message);
    QCOMPARE(s.status(), QString("Confirm changing the live singer"));
    // Asking alone must change nothing, since the operator may still decline. The order changes
    // only after the confirmation below.
    QCOMPARE(s.singerOrder(), (QList<int>{ann, ben}));
    s.confirmQueueActivation();
    QCOMPARE(s.singerOrder(), (QList<int>{ben, ann}));
    // When Ben has no song, playback stops and nothing is loaded, so the core reports singer 0.
    QCOMPARE(zarn_core_current_singer_id(s.c()), topHasSong ? ben : 0);
    QCOMPARE(s.status(), topHasSong ? QString("Playing queued song")
                                    : QString("Top singer is ready. Add a song to continue."));
    // The interrupted song went back to Ann's queue, not into the history.
    QCOMPARE(s.queueOf(ann).size(), 2);
    QCOMPARE(zarn_core_history_count(s.c()), 0);
  }

  void singerStates_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("status");
    QTest::addRow("upper case") << "Ready" << "AWAY" << 0 << "Away" << "Ann marked away";
    // A word that is not a known state falls back to Ready instead of being refused.
    QTest::addRow("unknown word") << "Away" << "resting" << 0 << "Ready" << "Ann marked ready";
    // The word is trimmed and its case ignored before it is compared, so this counts as no change.
    QTest::addRow("already away") << "Away" << " away " << 0 << "Away" << "Singer is already marked away";
    // The stored state is Ready, but the status says waiting because Ben has no queued song.
    QTest::addRow("ready without songs") << "Skipped" << "ready" << 1 << "Ready" << "Ben marked waiting";
    // Cy is already at the bottom, so the order stays the same, yet the change of state still
    // needs its own undo step.
    QTest::addRow("last singer away") << "Ready" << "away" << 2 << "Away" << "Cy marked away";
  }
  void singerStates() {
    QFETCH(QString, before);
    QFETCH(QString, asked);
    QFETCH(int, index);
    QFETCH(QString, stored);
    QFETCH(QString, status);
    RotationOperationsProbe s;
    const QList<int> singers{s.singer("Ann"), s.singer("Ben"), s.singer("Cy")};
    s.enqueue(s.song(1), singers[0]);
    s.setState(singers[index], before);
    s.select(index);
    s.updateSingerState(index, asked);
    QCOMPARE(s.stateOf(singers[index]), stored);
    QCOMPARE(s.status(), status);
    if (status.startsWith("Singer is already")) {
      QCOMPARE(s.undoCount(), 0);
      return;
    }
    QCOMPARE(s.lastUndoLabel(), stored == "Away" ? QString("Mark singer away") : QString("Set singer state"));
    if (stored == "Away") {
      // Going away also moves the singer to the bottom. State and place belong to one step, so a
      // single undo has to restore both.
      QCOMPARE(s.singerOrder().last(), singers[index]);
      s.undo();
      QCOMPARE(s.singerOrder(), singers);
      QCOMPARE(s.stateOf(singers[index]), before);
    }
  }

  // ---- Turns ----

  void finishingATurn_data() {
    QTest::addColumn<bool>("moveWhenLive");
    QTest::addColumn<int>("singerCount");
    QTest::addColumn<bool>("moves");
    QTest::addRow("moves to the bottom") << false << 3 << true;
    // With this setting the move belongs to the moment a singer goes live, so finishing the turn
    // must not move the singer again.
    QTest::addRow("already moved when live") << true << 3 << false;
    QTest::addRow("the only singer") << false << 1 << false;
  }
  void finishingATurn() {
    QFETCH(bool, moveWhenLive);
    QFETCH(int, singerCount);
    QFETCH(bool, moves);
    RotationOperationsProbe s;
    s.setMoveToBottomWhenLive(moveWhenLive);
    QList<int> singers;
    for (int n = 0; n < singerCount; ++n) singers << s.singer(QByteArray(1, char('A' + n)).constData());
    const int entry = s.enqueue(s.song(1), singers[0]);
    s.load(entry, "stopped");
    // A song that is loaded but not started can't be marked played, and calling the method anyway
    // adds nothing to the history.
    QVERIFY(!s.canStopAndMarkPlayed());
    s.stopAndMarkPlayed(0);
    QCOMPARE(zarn_core_history_count(s.c()), 0);
    // Playback is started directly in the core, so the started flag has to be set by hand and the
    // state refreshed before the turn counts as live.
    QVERIFY(zarn_core_play(s.c()));
    s.setStarted(true);
    s.setContinueRotation(true);
    s.refresh();
    QVERIFY(s.canStopAndMarkPlayed());
    // The argument must match the loaded song. A different id is refused, which keeps a late
    // request from ending another performance.
    s.stopAndMarkPlayed(entry + 1000);
    QCOMPARE(zarn_core_history_count(s.c()), 0);
    s.stopAndMarkPlayed(zarn_core_current_song_id(s.c()));
    QCOMPARE(s.status(), QString("Playback stopped and marked played"));
    QCOMPARE(zarn_core_history_count(s.c()), 1);
    QVERIFY(s.completed());
    // A lone singer is first and last at once, so the count is checked too, or that row would look
    // like a move.
    QCOMPARE(s.singerOrder().last() == singers[0] && singerCount > 1, moves);
    QCOMPARE(s.undoCount(), moves ? 1 : 0);
    if (moves) {
      QCOMPARE(s.lastUndoLabel(), QString("Complete singer rotation"));
      // Undo takes back only the rotation. The song was sung, so its history entry stays.
      s.undo();
      QCOMPARE(s.singerOrder(), singers);
      QCOMPARE(zarn_core_history_count(s.c()), 1);
    }
  }

  void advancing_data() {
    QTest::addColumn<QString>("states");  // per singer A B C; '-' = no song
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("after");
    QTest::addRow("a skipped singer passed") << "S R R" << true << "B" << "BCA" << "RRR";
    // A and B are each passed once: ABC becomes BCA, then CAB, and both return to Ready. C has no
    // song, so nothing is loaded.
    QTest::addRow("only skipped singers") << "S S -" << false << "" << "CAB" << "RRR";
    QTest::addRow("nobody queued") << "- - -" << false << "" << "ABC" << "RRR";
    // Unlike a skipped singer, an away singer keeps both place and state when passed.
    QTest::addRow("away singers are passed") << "A R -" << true << "B" << "ABC" << "ARR";
  }
  void advancing() {
    QFETCH(QString, states);
    QFETCH(bool, advanced);
    QFETCH(QString, loaded);
    QFETCH(QString, order);
    QFETCH(QString, after);
    RotationOperationsProbe s;
    const QStringList marks = states.split(' ');
    QHash<QChar, int> byName;
    for (int n = 0; n < 3; ++n) {
      const QChar name('A' + n);
      const int id = s.singer(QString(name).toUtf8().constData());
      byName.insert(name, id);
      if (marks[n] == "S") s.setState(id, "Skipped");
      if (marks[n] == "A") s.setState(id, "Away");
      if (marks[n] != "-" || (marks[n] == "-" && false)) s.enqueue(s.song(n + 1), id);
    }
    s.refresh();
    QCOMPARE(s.advance(), advanced);
    QCOMPARE(loaded.isEmpty() ? 0 : zarn_core_current_singer_id(s.c()), loaded.isEmpty() ? 0 : byName.value(loaded[0]));
    QString now;
    // Turns the ids back into letters, so the order can be compared with a string such as BCA.
    for (const int id : s.singerOrder()) now += byName.key(id);
    QCOMPARE(now, order);
    QString stateLetters;
    for (const QChar name : {QChar('A'), QChar('B'), QChar('C')}) stateLetters += s.stateOf(byName.value(name))[0];
    QCOMPARE(stateLetters, after);
    if (states == "S S -") QCOMPARE(s.lastUndoLabel(), QString("Skip singer turn"));
    // Advancing only loads the next song. It is armed, and starting it is a separate step.
    if (advanced) QVERIFY(s.armed() && !s.started());
  }

  void nextLeavesUnsungSongsQueued_data() {
    QTest::addColumn<bool>("started");
    QTest::addRow("armed, never started") << false;
    QTest::addRow("started") << true;
  }
  // What counts is whether the loaded song was ever started. An unstarted one returns to its queue
  // and the singer keeps her place; a started one goes into the history and ends her turn.
  void nextLeavesUnsungSongsQueued() {
    QFETCH(bool, started);
    RotationOperationsProbe s;
    // Turned off so that the move to the bottom in the started row comes from the end of the turn,
    // not from going live.
    s.setMoveToBottomWhenLive(false);
    const int ann = s.singer("Ann");
    const int ben = s.singer("Ben");
    const int cy = s.singer("Cy");
    const int annSong = s.song(1);
    const int entry = s.enqueue(annSong, ann);
    s.enqueue(s.song(2), ben);
    s.enqueue(s.song(3), cy);
    s.load(entry, started ? "playing" : "stopped");
    s.nextPerformance();
    QCOMPARE(s.status(), QString("Advanced to next performance"));
    QCOMPARE(zarn_core_current_singer_id(s.c()), ben);
    if (!started) {
      // Not sung: back at the head of the queue, not in the history.
      QCOMPARE(zarn_core_history_count(s.c()), 0);
      QCOMPARE(zarn_core_queue_entry_song_id(s.c(), 0), annSong);
      QCOMPARE(s.singerOrder(), (QList<int>{ann, ben, cy}));
      QCOMPARE(QString(zarn_core_playback_status(s.c())), QString("stopped"));
      return;
    }
    QCOMPARE(s.historySongs(), QList<int>{annSong});
    // Her turn is over: she waits at the bottom, and Next kept playing.
    QCOMPARE(s.singerOrder(), (QList<int>{ben, cy, ann}));
    QCOMPARE(QString(zarn_core_playback_status(s.c())), QString("playing"));
    QVERIFY(s.started());
  }

  // Next carries on playing only from a playing song. From a paused one it loads Ben's song and
  // leaves it stopped.
  void nextWhilePaused() {
    RotationOperationsProbe s;
    const int ann = s.singer("Ann");
    const int ben = s.singer("Ben");
    s.load(s.enqueue(s.song(1), ann), "paused");
    s.enqueue(s.song(2), ben);
    s.nextPerformance();
    QCOMPARE(zarn_core_current_singer_id(s.c()), ben);
    QCOMPARE(QString(zarn_core_playback_status(s.c())), QString("stopped"));
    // In this list a negative number names the loaded song by its song id. Removing it leaves no
    // song for either singer, so the next call finds nothing.
    s.removeQueueEntries(ids({-zarn_core_current_song_id(s.c())}));
    s.nextPerformance();
    QCOMPARE(s.status(), QString("No next performance"));
  }

  // Previous restarts the song only when it is past 1000 ms and the last restart is not recent.
  // The rows test both sides of the position limit, then a press 2 s after a restart, which goes
  // to the history although the position is 5000.
  void previous_data() {
    QTest::addColumn<double>("position");
    QTest::addColumn<qint64>("sinceLastRestart");
    QTest::addColumn<bool>("restarts");
    QTest::addRow("at 1000 ms goes to history") << 1000.0 << qint64(10000) << false;
    QTest::addRow("at 1001 ms restarts") << 1001.0 << qint64(10000) << true;
    QTest::addRow("second press 2 s later") << 5000.0 << qint64(2000) << false;
  }
  void previous() {
    QFETCH(double, position);
    QFETCH(qint64, sinceLastRestart);
    QFETCH(bool, restarts);
    RotationOperationsProbe s;
    qint64 now = 100000;
    s.setClock(&now);
    const int ann = s.singer("Ann");
    const int first = s.song(1);
    s.load(s.enqueue(first, ann), "playing");
    // Finishing the first song this way puts it into the history, giving Previous something to
    // return to.
    QVERIFY(zarn_core_advance(s.c()));
    s.load(s.enqueue(s.song(2), ann), "playing");
    s.setPosition(5000);
    s.previousPerformance();  // the first press restarts
    QCOMPARE(s.status(), QString("Restarted current song; press Previous again for history"));
    // Only the test's clock moves, so the gap between the two presses is exact and needs no
    // waiting.
    now += sinceLastRestart;
    s.setPosition(position);
    s.previousPerformance();
    if (restarts) {
      QCOMPARE(s.status(), QString("Restarted current song; press Previous again for history"));
      QCOMPARE(zarn_core_history_count(s.c()), 1);
      return;
    }
    QCOMPARE(s.status(), QString("Returned to previous performance"));
    QCOMPARE(zarn_core_current_song_id(s.c()), first);
    // The earlier song is taken out of the history as it is loaded again, so it isn't listed twice
    // once it is sung.
    QCOMPARE(zarn_core_history_count(s.c()), 0);
    QVERIFY(s.armed() && !s.started());
    QCOMPARE(s.undoCount(), 0);
  }

  void previousWithNothing() {
    RotationOperationsProbe s;
    s.previousPerformance();
    QCOMPARE(s.status(), QString("No previous performance"));
  }

  void musicBetweenSingers_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("withTracks");
    QTest::addColumn<bool>("manualB");
    QTest::addColumn<bool>("starts");
    QTest::addRow("between singers") << "between" << true << false << true;
    QTest::addRow("empty playlist") << "between" << false << false << false;
    // Music the operator started on deck B takes precedence: the automatic start must leave it
    // alone, and the status stays that of the finished song.
    QTest::addRow("deck B started by hand") << "between" << true << true << false;
    QTest::addRow("music off") << "off" << true << false << false;
  }
  // Music starts only if the mode allows it, the playlist has a track and deck B is not in manual
  // use. It is set up before the song ends because completeNow is where that choice is made.
  void musicBetweenSingers() {
    QFETCH(QString, mode);
    QFETCH(bool, withTracks);
    QFETCH(bool, manualB);
    QFETCH(bool, starts);
    RotationOperationsProbe s;
    s.setFiller(mode, withTracks ? QStringList{"/music/Warm Up.mp3", "/music/Second.mp3"} : QStringList{}, manualB);
    const int ann = s.singer("Ann");
    const int entry = s.enqueue(s.song(1), ann);
    s.load(entry, "playing");
    s.completeNow("Playback finished");
    // The status names the first track by its file name, without the folder.
    QCOMPARE(s.status(), starts ? QString("Music playing between singers: Warm Up.mp3") : QString("Playback finished"));
    QCOMPARE(s.fillerDeckAStatus() != QLatin1String("idle"), starts);
    QVERIFY(!s.fillerAutomaticTransitionInProgress());
  }

  // ---- Local control ----

  void localCommands_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("singerIndex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");
    // Ann (2 songs, loaded first one stopped), Ben (1 song), Cy.
    QTest::addRow("singer_add") << 1 << -1 << 0 << -1 << "Di" << "Added singer Di";
    QTest::addRow("singer_rename") << 2 << 2 << 0 << -1 << "Cyd" << "Renamed singer";
    QTest::addRow("singer_delete") << 3 << 2 << 0 << -1 << "" << "Deleted singer";
    // Without an index there is no singer to delete, so the command changes nothing and the
    // earlier status stays.
    QTest::addRow("singer_delete without index") << 3 << -1 << 0 << -1 << "" << "before";
    QTest::addRow("singer_state") << 4 << 1 << 0 << -1 << "skipped" << "Ben marked skipped";
    QTest::addRow("singer_clear_queue") << 5 << 1 << 0 << -1 << "" << "Cleared 1 queued song";
    QTest::addRow("singer_move") << 6 << 2 << -1 << -1 << "" << "Moved singer";
    // Ann's song is already loaded, so this command asks for confirmation instead of replacing it.
    QTest::addRow("queue_activate while loaded") << 7 << 0 << 0 << -1 << "" << "Confirm loading queued song";
    QTest::addRow("queue_remove") << 8 << 0 << 0 << -1 << "" << "Removed queued song";
    // The first entry can't move up, so the refusal is reported in the status text.
    QTest::addRow("queue_move refused") << 9 << 0 << -1 << -1 << "" << "Could not move queued song";
    QTest::addRow("queue_clear") << 10 << -1 << 0 << -1 << "" << "Queue cleared";
    QTest::addRow("queue_to_singer") << 11 << 0 << 0 << 2 << "" << "Moved queued song to Cy";
    QTest::addRow("unknown code") << 12 << 0 << 0 << -1 << "" << "before";
  }
  void localCommands() {
    QFETCH(int, code);
    QFETCH(int, index);
    QFETCH(int, direction);
    QFETCH(int, singerIndex);
    QFETCH(QString, text);
    QFETCH(QString, status);
    RotationOperationsProbe s;
    const int ann = s.singer("Ann");
    const int ben = s.singer("Ben");
    s.singer("Cy");
    s.load(s.enqueue(s.song(1), ann), "stopped");
    s.enqueue(s.song(2), ann);
    s.enqueue(s.song(3), ben);
    s.refresh();
    s.setStatusText("before");
    QSignalSpy asked(&s, &ZarnQtQuickOperatorState::queueActivationConfirmationRequested);
    const QJsonObject reply = s.localCommand(code, index, direction, singerIndex, text);
    // The reply says ok for refused and unknown commands too. A caller learns the outcome from
    // message, which repeats the operator status.
    QCOMPARE(reply.value("status").toString(), QString("ok"));
    QCOMPARE(s.status(), status);
    QCOMPARE(reply.value("message").toString(), status);
    QCOMPARE(asked.size(), code == 7 ? 1 : 0);
  }
};

// The class is declared in this source file, so its moc output is included below, after the full
// declaration.
QTEST_MAIN(SingerOperationsTest)
#include "tst_singer_operations.moc"
