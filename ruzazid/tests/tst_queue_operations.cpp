// Queue operations of the operator state against a real core: editing and
// the stopped card, the loaded entry that follows edits, queueing with the
// duplicate guard and partners, activation and its confirmation, partners,
// revealing media and the queued duration text.
#include <QDesktopServices>
#include <QTemporaryDir>
#include <QtTest>

#include "rotation_operations_probe.h"

namespace {

// Collects the "file" URLs the desktop would open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

// Ann (songs a1 a2 a3), Ben (b1 b2), Cy (none), in that rotation order.
struct Night {
  // Queues the songs as a1 b1 a2 b2 a3, so Ann's entries have Ben's between them and sit at
  // indexes 0, 2 and 4. The same order links entries to songs: a1 is songs[0], b1 songs[1], a2
  // songs[2], b2 songs[3] and a3 songs[4]. songs[5] to songs[7] stay unqueued for tests that need
  // a new song. Safety Mode is off so that no duplicate question interrupts the tests, and the
  // refresh brings the published rows in line with the core.
  Night() {
    s.setSafety(false);
    for (int n = 1; n <= 8; ++n) songs << s.song(n);
    ann = s.singer("Ann");
    ben = s.singer("Ben");
    cy = s.singer("Cy");
    a1 = s.enqueue(songs[0], ann);
    b1 = s.enqueue(songs[1], ben);
    a2 = s.enqueue(songs[2], ann);
    b2 = s.enqueue(songs[3], ben);
    a3 = s.enqueue(songs[4], ann);
    s.refresh();
  }
  RotationOperationsProbe s;
  QList<int> songs;
  int ann = 0, ben = 0, cy = 0;
  int a1 = 0, a2 = 0, a3 = 0, b1 = 0, b2 = 0;
};

QVariantList ids(std::initializer_list<int> values) {
  QVariantList list;
  for (const int v : values) list << v;
  return list;
}

}  // namespace

class QueueOperationsTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void initTestCase() { QVERIFY(home_.prepare()); }
  // Qt Test calls this before each test function and again before each data row, so a Night does
  // not start from an event saved by the previous one.
  void init() { home_.forgetSavedEvent(); }

  // Each edit is a small command: the first word picks the operation and the rest are entry names,
  // indexes or a direction. An empty status means the edit must leave the cleared status text
  // alone.
  void plainEdits_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("annQueue");  // a1 a2 a3 as letters
    QTest::addColumn<int>("undoEntries");
    QTest::addRow("direction 0 does nothing") << "move 0 0" << "" << "123" << 0;
    // Five entries are queued, so index 5 is the first one outside the queue.
    QTest::addRow("index past the end does nothing") << "move 5 1" << "" << "123" << 0;
    QTest::addRow("top song up refuses") << "move 0 -1" << "Could not move queued song" << "123" << 0;
    // Index 2 in the whole queue is a2. It passes a1, not just Ben's b1 next to it, so Ann's order
    // becomes 213.
    QTest::addRow("second song up") << "move 2 -1" << "Moved queued song" << "213" << 1;
    QTest::addRow("first two up swap") << "many a1 a2 -1" << "Moved queued song" << "213" << 1;
    // The ids arrive as a3 a2 but land as a2 a3: the order in the queue decides, not the order of
    // the list.
    QTest::addRow("to top in queue order") << "top a3 a2" << "Moved 2 queued songs to top" << "231" << 1;
    QTest::addRow("to bottom") << "bottom a1" << "Moved queued song to bottom" << "231" << 1;
    QTest::addRow("before one of the moved does nothing") << "before a2 a3 @a3" << "" << "123" << 0;
    QTest::addRow("before past the end appends") << "before a1 a2 @end" << "Moved 2 queued songs" << "312" << 1;
    QTest::addRow("remove several") << "remove a1 a3" << "Removed 2 queued songs" << "2" << 1;
    QTest::addRow("stale ids only") << "remove 999" << "" << "123" << 0;
  }
  void plainEdits() {
    QFETCH(QString, edit);
    QFETCH(QString, status);
    QFETCH(QString, annQueue);
    QFETCH(int, undoEntries);
    Night night;
    RotationOperationsProbe& s = night.s;
    s.select(0);  // Ann
    // Cleared so that a row expecting an empty status proves that the edit wrote none.
    s.setStatusText(QString());
    const QHash<QString, int> names{{"a1", night.a1}, {"a2", night.a2}, {"a3", night.a3}};
    const QStringList words = edit.split(' ');
    // Keeps the order in which the edit names the entries. A target such as "@a3" is not a key of
    // the table and so is not taken as one to move.
    QVariantList listed;
    for (const QString& w : words)
      if (names.contains(w)) listed << names.value(w);
    // This call takes an index into the whole queue, while the list operations below take entry
    // ids.
    if (words[0] == "move") s.moveQueueEntry(words[1].toInt(), words[2].toInt());
    if (words[0] == "many") s.moveQueueEntries(listed, words.last().toInt());
    if (words[0] == "top") s.moveQueueEntriesToTop(listed);
    if (words[0] == "bottom") s.moveQueueEntriesToBottom(listed);
    // "@end" turns into index 99, well past the five entries. Other targets lose their "@" and are
    // looked up as an index at the time of the call.
    if (words[0] == "before")
      s.moveQueueEntriesBefore(listed, words.last() == "@end" ? 99 : s.indexOfEntry(names.value(words.last().mid(1))));
    // 999 is not in the name table, so it is passed explicitly; otherwise the call would get an
    // empty list instead of an unknown id.
    if (words[0] == "remove") s.removeQueueEntries(words[1] == "999" ? ids({999}) : listed);
    QCOMPARE(s.status(), status);
    QString order;
    for (const int id : s.queueOf(night.ann))
      order += QString::number(id == night.a1 ? 1 : id == night.a2 ? 2 : 3);
    QCOMPARE(order, annQueue);
    QCOMPARE(s.undoCount(), undoEntries);
    // The removal that succeeds takes a1 and a3. Their queued-at times must go with them, and a
    // single undo has to bring both entries back.
    if (words[0] == "remove" && undoEntries == 1) {
      QVERIFY(!s.queuedAt().contains(night.a1));
      s.undo();
      QCOMPARE(s.queueOf(night.ann).size(), 3);
    }
  }

  // loadedSong tells which song ends up on the card: 0 is a1's, 2 is a2's and 4 is a3's. Edits
  // that change the loaded song leave no undo entry, while a reorder behind the card leaves one.
  void stoppedCardMoves_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("loadedSong");  // index into songs
    QTest::addColumn<int>("undoEntries");
    QTest::addColumn<QString>("status");
    // Ann's a1 is loaded and stopped; a2 and a3 wait behind the card.
    QTest::addRow("a queued song to top replaces the card") << "top a3" << 4 << 0 << "Moved queued songs";
    QTest::addRow("a song down behind the card keeps it") << "down a2" << 0 << 1 << "Moved queued songs";
    QTest::addRow("the card down behind a2") << "down card" << 2 << 0 << "Moved queued songs";
    QTest::addRow("the card to the bottom") << "bottom card" << 2 << 0 << "Moved queued songs";
    QTest::addRow("up at the edge changes nothing") << "up card" << 0 << 0 << "";
  }
  void stoppedCardMoves() {
    QFETCH(QString, edit);
    QFETCH(int, loadedSong);
    QFETCH(int, undoEntries);
    QFETCH(QString, status);
    Night night;
    RotationOperationsProbe& s = night.s;
    // Loading takes a1 out of the queue, so Ann has a2 and a3 queued and her first row is the
    // card.
    s.load(night.a1, "stopped");
    s.select(0);
    s.setStatusText(QString());
    const QVariantMap card = s.selectedSingerQueueRows().first().toMap();
    // The "playing" field marks the loaded performance, even though playback is stopped here.
    QVERIFY(card.value("playing").toBool());
    // The card is not a queue entry, so it is addressed by its "actionQueueId" when that is
    // positive and otherwise by the row's own id.
    const QHash<QString, QVariant> names{
        {"a2", night.a2}, {"a3", night.a3}, {"card", card.value("actionQueueId").toInt() > 0
                                                         ? card.value("actionQueueId")
                                                         : card.value("id")}};
    const QStringList words = edit.split(' ');
    QVariantList listed;
    for (const QString& w : words.mid(1)) listed << names.value(w);
    if (words[0] == "top") s.moveQueueEntriesToTop(listed);
    if (words[0] == "bottom") s.moveQueueEntriesToBottom(listed);
    if (words[0] == "down") s.moveQueueEntries(listed, 1);
    if (words[0] == "up") s.moveQueueEntries(listed, -1);
    QCOMPARE(zarn_core_current_song_id(s.c()), night.songs[loadedSong]);
    QCOMPARE(s.status(), status);
    QCOMPARE(s.undoCount(), undoEntries);
    if (undoEntries == 1) {
      // The card stayed: one undoable entry with the songs in their new place.
      QCOMPARE(s.lastUndoLabel(), QString("Move queued songs"));
      QCOMPARE(s.queueOf(night.ann), (QList<int>{night.a3, night.a2}));
    }
    // Holds for each row: either a2 and a3 both stay, or one of them is loaded and the former card
    // takes its place in the queue.
    QCOMPARE(s.queueOf(night.ann).size(), 2);
    QVERIFY(s.armed());
  }

  // The pending top is the entry id that the state will follow after an edit, with 0 for none. It
  // is set only when the performance is stopped and the edited songs belong to its singer.
  void loadedEntryFollowsEdits_data() {
    QTest::addColumn<QString>("playback");
    QTest::addColumn<bool>("otherSinger");
    QTest::addColumn<bool>("follows");
    QTest::addRow("stopped") << "stopped" << false << true;
    QTest::addRow("playing") << "playing" << false << false;
    QTest::addRow("another singer's songs") << "stopped" << true << false;
  }
  void loadedEntryFollowsEdits() {
    QFETCH(QString, playback);
    QFETCH(bool, otherSinger);
    QFETCH(bool, follows);
    Night night;
    RotationOperationsProbe& s = night.s;
    // Ann's a1 is loaded; her queue is a2 a3, Ben's b1 b2.
    s.load(night.a1, playback);
    const int singer = otherSinger ? night.ben : night.ann;
    const QList<int> before = s.queueOf(singer);
    // Moving the first entry down makes the second one the top. For Ann a2 a3 becomes a3 a2, so
    // the stopped row expects a3 as the pending top.
    s.moveQueueEntry(s.indexOfEntry(before.first()), 1);
    QCOMPARE(s.queueOf(singer).first(), before.at(1));
    QCOMPARE(s.pendingTop(), follows ? s.queueOf(singer).first() : 0);
  }

  void removingTheCardWhilePlaying() {
    Night night;
    RotationOperationsProbe& s = night.s;
    s.load(night.a1, "playing");
    // With a1 loaded, a3 passes a2. Without this entry the empty journal at the end would prove
    // nothing.
    s.moveQueueEntry(s.indexOfEntry(night.a3), -1);  // one undoable entry before
    QCOMPARE(s.undoCount(), 1);
    // The loaded performance has no entry id in the queue, so the list names it by its negated
    // song id.
    s.removeQueueEntries(ids({-night.songs[0]}));
    QCOMPARE(s.status(), QString("Removed queued song"));
    QCOMPARE(zarn_core_current_song_id(s.c()), 0);
    QCOMPARE(QString(zarn_core_playback_status(s.c())), QString("stopped"));
    QVERIFY(!s.armed() && !s.started());
    // Undo would bring the performance back without its flags: the journal
    // ends here instead.
    QCOMPARE(s.undoCount(), 0);
    // Calling undo on the emptied journal must not bring the removed performance back.
    s.undo();
    QCOMPARE(zarn_core_current_song_id(s.c()), 0);
  }

  // clearSingerQueue takes the singer's place in the rotation, not an id: 2 is Cy and 1 is Ben. A
  // refused clear records nothing. The first undo restores Ann's three songs and the second Ben's
  // two, which gives 5 again.
  void singerQueueAndWholeQueue() {
    Night night;
    RotationOperationsProbe& s = night.s;
    s.clearSingerQueue(2);  // Cy has none
    QCOMPARE(s.status(), QString("Singer has no queued songs"));
    QCOMPARE(s.undoCount(), 0);
    s.clearSingerQueue(1);
    QCOMPARE(s.status(), QString("Cleared 2 queued songs"));
    QVERIFY(!s.queuedAt().contains(night.b1));
    s.clearQueue();
    QCOMPARE(s.status(), QString("Queue cleared"));
    QVERIFY(s.queuedAt().isEmpty());
    s.undo();
    s.undo();
    QCOMPARE(zarn_core_queue_count(s.c()), 5);
  }

  void readyAndCardReturn() {
    Night night;
    RotationOperationsProbe& s = night.s;
    // Ready while playing: only a non-top song moves to the top.
    s.load(night.b1, "playing");
    // Ann's queue a1 a2 a3 becomes a3 a1 a2 while Ben's song plays on. The toast names a3's song,
    // which is the fifth one added.
    QVERIFY(s.readyQueuedSong(s.indexOfEntry(night.a3)));
    QCOMPARE(s.queueOf(night.ann).first(), night.a3);
    QCOMPARE(s.toastMessage(), QString("Title 5 now ready"));
    QVERIFY(!s.moveStoppedQueueCard(0, -1));
    // Index -1 means the loaded card instead of a queue entry. It is refused here because the card
    // is playing.
    QVERIFY(!s.readyQueuedSong(-1));
    // Ready while stopped loads the song in place of the card.
    zarn_core_stop(s.c());
    // The stop went straight to the core, so the state has to be refreshed before it acts on it.
    s.refresh();
    QVERIFY(s.readyQueuedSong(s.indexOfEntry(night.a2)));
    QCOMPARE(zarn_core_current_song_id(s.c()), night.songs[2]);
    // Loading a song ends the journal, including the move to the top made earlier in this test.
    QCOMPARE(s.undoCount(), 0);
    // The Away singer's card cannot be readied.
    s.setState(night.ann, "Away");
    QVERIFY(!s.readyQueuedSong(-1));
    QCOMPARE(s.toastMessage(), QString("Return the singer to the rotation to ready their song"));
    // The card goes back into the queue before Ben's b2; Ann's next is loaded.
    s.setState(night.ann, "Ready");
    // Read before the card moves, because the move itself loads this song. It is a3's, which
    // became Ann's first when it was readied.
    const int annNext = zarn_core_queue_entry_song_id(s.c(), s.indexOfEntry(s.queueOf(night.ann).first()));
    // The second argument is a place in the rotation, and the target entry has to belong to the
    // singer at that place. Index 0 is Ann, so Ben's b2 is refused.
    QVERIFY(!s.moveStoppedQueueCard(s.indexOfEntry(night.b2), 0));  // b2 is not Ann's
    QVERIFY(s.moveStoppedQueueCard(s.indexOfEntry(night.b2), 1));
    QCOMPARE(zarn_core_current_song_id(s.c()), annNext);
    // Looked up after the move, since inserting the card pushes b2 one place back.
    const int returned = s.indexOfEntry(night.b2) - 1;
    QCOMPARE(zarn_core_queue_entry_song_id(s.c(), returned), night.songs[2]);
    // The card takes the singer of its new place: a2's song was loaded for Ann and now waits for
    // Ben.
    QCOMPARE(zarn_core_queue_entry_singer_id(s.c(), returned), night.ben);
    QCOMPARE(s.undoCount(), 0);
  }

  // Seconds are rounded before they are split: 59.5 becomes 60 and carries into the minutes. 3725
  // is 1 * 3600 + 2 * 60 + 5. Hours neither wrap at a day nor stop at two digits, so 360000
  // seconds read as 100 hours.
  void queueDuration_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("under half a second") << 0.4 << "00:00:00";
    QTest::addRow("half rounds up") << 59.5 << "00:01:00";
    QTest::addRow("hours") << 3725.0 << "01:02:05";
    QTest::addRow("a hundred hours") << 360000.0 << "100:00:00";
  }
  void queueDuration() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    RotationOperationsProbe s;
    s.setQueueDurationSeconds(seconds);
    QCOMPARE(s.rotationQueueDurationText(), text);
  }

  // Songs without a known duration add nothing, so the total starts at 0. A negative duration is
  // left out of the sum, which stays 1500 and does not become 1495. The paths must match those of
  // the first and third songs, which belong to a1 and a2.
  void queuedDurationTotal() {
    Night night;
    QCOMPARE(night.s.totalDuration(), qint64(0));
    night.s.setDuration("/media/night/song1.mp3", 1500);
    night.s.setDuration("/media/night/song3.mp3", -5);
    QCOMPARE(night.s.totalDuration(), qint64(1500));
  }

  void revealMedia() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    UrlCatcher catcher;
    // From here to the unset call, "file" URLs go to the catcher and no file manager opens. The
    // handler is global to the process and the catcher lives only in this function, so it is
    // unregistered at the end.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    RotationOperationsProbe s;
    const int ann = s.singer("Ann");
    QList<int> missing;
    for (int n = 0; n < 3; ++n) {
      // These files are not created, but their folder exists and is what can still be opened.
      const QByteArray path = folder.filePath(QString("gone%1.mp3").arg(n)).toUtf8();
      missing << s.enqueue(zarn_core_add_song(s.c(), path.constData(), "T", "A", "MP3"), ann);
    }
    QList<int> present;
    for (int n = 0; n < 2; ++n) {
      const QString path = folder.filePath(QString("here%1.mp3").arg(n));
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      present << s.enqueue(zarn_core_add_song(s.c(), path.toUtf8().constData(), "T", "A", "MP3"), ann);
    }
    s.setStatusText("before");
    s.revealQueueEntries({});
    QCOMPARE(s.status(), QString("before"));
    // Three missing files in one folder open that folder once, and the status counts opened
    // locations, not entries.
    s.revealQueueEntries(ids({missing[2], missing[0], missing[1]}));
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
    QCOMPARE(s.status(), QString("Opened queued media location"));
    catcher.urls.clear();
    // Media that exists is opened by its own URL, so two files in the same folder stay two
    // locations.
    s.revealQueueEntries(ids({present[0], present[1]}));
    QCOMPARE(catcher.urls.size(), 2);
    QCOMPARE(catcher.urls[0], QUrl::fromLocalFile(folder.filePath("here0.mp3")));
    QCOMPARE(s.status(), QString("Opened 2 queued media locations"));
    QDesktopServices::unsetUrlHandler("file");
  }

  // ---- Queueing ----

  void duplicateGuard() {
    Night night;
    RotationOperationsProbe& s = night.s;
    s.setSafety(true);
    QSignalSpy asked(&s, &ZarnQtQuickOperatorState::duplicateQueueConfirmationRequested);
    // a1's and a2's songs are Ann's already; songs[5] is new.
    s.queueIds({night.songs[0], night.songs[2], night.songs[5]}, night.ann, false);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().first().toString(), QString("2 selected songs are duplicates. Queue them for Ann anyway?"));
    QCOMPARE(s.status(), QString("Duplicate-song confirmation required"));
    QCOMPARE(s.queueOf(night.ann).size(), 3);
    s.confirmDuplicateQueueAction();
    QCOMPARE(s.queueOf(night.ann).size(), 6);
    QCOMPARE(s.status(), QString("Queued 3 songs"));
    QCOMPARE(s.lastUndoLabel(), QString("Queue songs"));
    // Nothing pending: confirming does nothing, cancelling still answers.
    s.confirmDuplicateQueueAction();
    QCOMPARE(s.queueOf(night.ann).size(), 6);
    s.cancelDuplicateQueueAction();
    QCOMPARE(s.status(), QString("Duplicate song was not queued"));
    // Without Safety Mode the loaded song queues without a question.
    s.setSafety(false);
    // The signal count stays at 1, left from the first question, which shows that no new one was
    // asked.
    s.queueSongById(night.songs[1], 0);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(s.status(), QString("Queued 1 song"));
  }

  // A performance has room for four partners, and a guest takes one of the places. Three singers
  // and Gus fit, four and Gus do not. The guest name is trimmed first, so one made of spaces takes
  // no place.
  void partnerRule_data() {
    QTest::addColumn<QList<int>>("partners");
    QTest::addColumn<QString>("guest");
    QTest::addColumn<bool>("accepted");
    // Singers Ann (the singer), Ben, Cy, Di, Ed.
    QTest::addRow("three partners and a guest") << QList<int>{2, 3, 4} << "Gus" << true;
    QTest::addRow("four partners and a guest") << QList<int>{2, 3, 4, 5} << "Gus" << false;
    QTest::addRow("the singer as partner") << QList<int>{1} << "" << false;
    QTest::addRow("a partner twice") << QList<int>{2, 2} << "" << false;
    QTest::addRow("a singer who left") << QList<int>{77} << "" << false;
    QTest::addRow("a guest of spaces") << QList<int>{2, 3, 4, 5} << "   " << true;
  }
  void partnerRule() {
    QFETCH(QList<int>, partners);
    QFETCH(QString, guest);
    QFETCH(bool, accepted);
    RotationOperationsProbe s;
    s.setSafety(false);
    const int songId = s.song(1);
    QList<int> singers;
    for (const char* name : {"Ann", "Ben", "Cy", "Di", "Ed"}) singers << s.singer(name);
    QList<int> given;
    // Numbers up to 5 are places in the list of singers, counted from 1. A larger one such as 77
    // is passed on as an id that nobody has.
    for (const int n : partners) given << (n <= singers.size() ? singers[n - 1] : n);
    s.queueIds({songId}, singers[0], false, given, guest);
    if (!accepted) {
      QCOMPARE(s.status(), QString("The selected partners changed. Choose the singers again."));
      // A refusal must not leave the song queued without its partners.
      QCOMPARE(zarn_core_queue_count(s.c()), 0);
      return;
    }
    QCOMPARE(zarn_core_queue_count(s.c()), 1);
    QString stored;
    // The partners come back in the order in which they were given.
    QCOMPARE(s.partnersOfEntry(zarn_core_queue_entry_id(s.c(), 0), &stored), given);
    QCOMPARE(stored, guest.trimmed());
  }

  void queueBeforeAnEntry() {
    Night night;
    RotationOperationsProbe& s = night.s;
    // Night turns Safety Mode off; the second half of this test needs the duplicate question.
    s.setSafety(true);
    QSignalSpy asked(&s, &ZarnQtQuickOperatorState::duplicateQueueConfirmationRequested);
    s.queueSongBefore(night.songs[6], s.indexOfEntry(night.a2));
    QCOMPARE(s.status(), QString("Queued song at the selected position"));
    // songs[6] is new, so it goes in without a question. It lands directly before a2 in the whole
    // queue, which makes it second among Ann's songs.
    QCOMPARE(s.queueOf(night.ann).at(1), s.queueIdsInOrder().at(s.indexOfEntry(night.a2) - 1));
    // A duplicate asks; the entry leaves before the answer.
    s.queueSongBefore(night.songs[0], s.indexOfEntry(night.a3));
    QCOMPARE(asked.last().first().toString(),
             QString("This song is already queued, loaded, or was recently performed. Queue it here anyway?"));
    // The question was asked for a place before a3. With a3 gone that place no longer exists, so
    // confirming adds nothing and does not pick another position.
    s.removeQueueEntry(s.indexOfEntry(night.a3));
    s.confirmDuplicateQueueAction();
    QCOMPARE(s.status(), QString("The queue changed. No song was added."));
  }

  void playNowKeepsPerformersAndTheQueuedSong() {
    Night night;
    RotationOperationsProbe& s = night.s;
    // A loaded performance, even a stopped one, makes the request to play another song ask first.
    s.load(night.b1, "stopped");
    QSignalSpy asked(&s, &ZarnQtQuickOperatorState::queueActivationConfirmationRequested);
    // The first requested song is not in the library: the entry queued
    // first is the one to play.
    s.queueIds({99999, night.songs[6]}, night.ann, true, {night.cy}, "Gus");
    QCOMPARE(s.status(), QString("Confirm playing selected song"));
    QCOMPARE(asked.size(), 1);
    s.confirmQueueActivation();
    QCOMPARE(zarn_core_current_song_id(s.c()), night.songs[6]);
    // Partner slots hold the singers first: slot 0 is Cy, and the guest follows in slot 1, known
    // by name.
    QCOMPARE(zarn_core_current_partner_id(s.c(), 0), night.cy);
    QCOMPARE(QString(zarn_core_current_partner_name(s.c(), 1)), QString("Gus"));
    QCOMPARE(s.status(), QString("Playing queued song"));
    QVERIFY(s.started());
  }

  // ---- Activation ----

  void activation() {
    Night night;
    RotationOperationsProbe& s = night.s;
    qint64 now = 5000;
    s.setClock(&now);
    // Leaves one undoable edit behind, so the zero below shows that starting a song clears the
    // journal in both directions.
    s.moveQueueEntry(s.indexOfEntry(night.a3), -1);
    // Nothing is loaded yet, so this starts at once without a question.
    s.playQueueEntryNow(s.indexOfEntry(night.b1));
    QCOMPARE(zarn_core_current_song_id(s.c()), night.songs[1]);
    QCOMPARE(QString(zarn_core_playback_status(s.c())), QString("playing"));
    QCOMPARE(s.undoCount() + s.redoCount(), 0);
    QVERIFY(!s.queuedAt().contains(night.b1));

    QSignalSpy asked(&s, &ZarnQtQuickOperatorState::queueActivationConfirmationRequested);
    // Ben's song is playing, so the request is only stored. The loaded song stays the same until
    // the answer.
    s.activateQueueEntry(s.indexOfEntry(night.a1));
    QCOMPARE(asked.last().first().toString(),
             QString("The current performance will return to the front of the queue and will not be marked "
                     "completed."));
    QCOMPARE(s.status(), QString("Confirm loading queued song"));
    QCOMPARE(zarn_core_current_song_id(s.c()), night.songs[1]);
    // The chosen entry leaves before the answer.
    s.removeQueueEntry(s.indexOfEntry(night.a1));
    s.confirmQueueActivation();
    QCOMPARE(s.status(), QString("The rotation, queue or current performance changed. Nothing was moved or loaded."));
    // The loaded song changes before the answer.
    s.activateQueueEntry(s.indexOfEntry(night.a2));
    zarn_core_stop(s.c());
    // Loads b2 directly in the core. The request was made while b1's song was loaded, so it no
    // longer fits the performance and must not replace it.
    QVERIFY(zarn_core_activate_queue_entry(s.c(), night.b2));
    s.refresh();
    s.confirmQueueActivation();
    QCOMPARE(s.status(), QString("The queue or current performance changed. Nothing was loaded."));
    // The first answer used the request up. A second one finds nothing to load and reports the
    // same.
    s.confirmQueueActivation();
    QCOMPARE(s.status(), QString("The queue or current performance changed. Nothing was loaded."));
    s.cancelQueueActivation();
    QCOMPARE(s.status(), QString("Load queued song cancelled"));

    // A plain activation puts the unfinished performance first in the queue.
    s.activateQueueEntry(s.indexOfEntry(night.a2));
    s.confirmQueueActivation();
    QCOMPARE(s.status(), QString("Loaded queued song"));
    // b2's song was loaded and not finished, so it goes back to index 0 of the whole queue.
    QCOMPARE(zarn_core_queue_entry_song_id(s.c(), 0), night.songs[3]);
    QVERIFY(s.armed());
  }

  void retainedLoadedSongs_data() {
    QTest::addColumn<bool>("removes");
    QTest::addRow("retained") << false;
    QTest::addRow("removed") << true;
  }
  void retainedLoadedSongs() {
    QFETCH(bool, removes);
    Night night;
    RotationOperationsProbe& s = night.s;
    qint64 now = 777;
    s.setClock(&now);
    s.setRemovesLoaded(removes);
    // Set before loading, so that the retained copy has partners to inherit.
    QVERIFY(s.setQueuedPerformancePartners(night.a1, ids({night.ben}), "Gus"));
    s.activateQueueEntry(s.indexOfEntry(night.a1));
    QCOMPARE(zarn_core_current_song_id(s.c()), night.songs[0]);
    const QList<int> annQueue = s.queueOf(night.ann);
    // a1 leaves Ann's three entries and makes 2; when loaded songs are retained, a copy brings her
    // back to 3.
    QCOMPARE(annQueue.size(), removes ? 2 : 3);
    if (removes) return;
    const int copy = annQueue.last();
    QCOMPARE(zarn_core_queue_entry_song_id(s.c(), s.indexOfEntry(copy)), night.songs[0]);
    // The copy goes to the end of the whole queue, not just behind Ann's other songs.
    QCOMPARE(s.indexOfEntry(copy), zarn_core_queue_count(s.c()) - 1);
    QString guest;
    QCOMPARE(s.partnersOfEntry(copy, &guest), QList<int>{night.ben});
    QCOMPARE(guest, QString("Gus"));
    // The copy is a new entry and gets the time of loading, not the one a1 was queued with.
    QCOMPARE(s.queuedAt().value(copy), qint64(777));
  }

  // ---- Partners ----

  void partnerIdsRefused_data() {
    QTest::addColumn<QVariant>("id");
    QTest::addRow("fraction") << QVariant(2.5);
    QTest::addRow("zero") << QVariant(0);
    QTest::addRow("negative") << QVariant(-3);
    QTest::addRow("past 32 bits") << QVariant(2147483648.0);
    QTest::addRow("text") << QVariant("two");
  }
  void partnerIdsRefused() {
    QFETCH(QVariant, id);
    Night night;
    QVERIFY(!night.s.setQueuedPerformancePartners(night.a1, QVariantList{id}));
    QCOMPARE(night.s.undoCount(), 0);
  }

  void partnerChoicesAndFields() {
    RotationOperationsProbe s;
    const int songId = s.song(1);
    const int ann = s.singer("Ann");
    const int sam4 = s.singer("Sam");
    const int ben = s.singer("Ben");
    const int sam9 = s.singer("Sam");
    const int entry = s.enqueue(songId, ann);
    s.refresh();
    QVariantMap answer = s.queuedPerformancePartners(entry);
    QVERIFY(answer.value("valid").toBool());
    QStringList labels;
    for (const QVariant& choice : answer.value("choices").toList()) labels << choice.toMap().value("label").toString();
    // Two singers are called Sam, so their labels carry the id, while Ben's name is unique and
    // stands alone. Ann sings the entry herself and is not offered.
    QCOMPARE(labels, (QStringList{QString("Sam (#%1)").arg(sam4), "Ben", QString("Sam (#%1)").arg(sam9)}));
    // Refused as a whole: Ben is named twice, and four partners and a guest exceed the four
    // places. No partner of the list is stored.
    QVERIFY(!s.setQueuedPerformancePartners(entry, ids({ben, ben, sam4, sam9}), "Gus"));
    QVERIFY(s.setQueuedPerformancePartners(entry, ids({ben}), "  Gus "));
    QCOMPARE(s.status(), QString("Performance partners updated"));
    QCOMPARE(s.lastUndoLabel(), QString("Change performance partners"));
    answer = s.queuedPerformancePartners(entry);
    // The performers read in a fixed order: the singer, the partners, then the guest with the
    // spaces trimmed.
    QCOMPARE(answer.value("performers").toString(), QString("Ann & Ben & Gus"));
    QCOMPARE(answer.value("guestName").toString(), QString("Gus"));
    // The queue row carries the same fields.
    const QVariantMap row = s.queueRows().at(0).toMap();
    QCOMPARE(row.value("performers").toString(), QString("Ann & Ben & Gus"));
    QCOMPARE(row.value("guestName").toString(), QString("Gus"));
    // The guest follows Ben in the list and has no singer record, which singerId -1 marks.
    QCOMPARE(row.value("partners").toList().at(1).toMap().value("singerId").toInt(), -1);
    // The same partners again change nothing and record nothing.
    QVERIFY(!s.setQueuedPerformancePartners(entry, ids({ben}), "Gus"));
    // Only the one successful change was recorded; the refused call and the repeated one left no
    // entry.
    QCOMPARE(s.undoCount(), 1);
    // The loaded, stopped performance takes partners by its negated song id.
    s.load(entry, "stopped");
    QVERIFY(s.setQueuedPerformancePartners(-songId, ids({sam4})));
    // The call sets the whole list and does not add to it, so Ben and Gus are gone and only Sam is
    // left beside Ann.
    QCOMPARE(s.currentPerformanceSingers(), (QStringList{"Ann", "Sam"}));
    s.select(0);
    QCOMPARE(s.selectedSingerQueueRows().value(0).toMap().value("performers").toString(), QString("Ann & Sam"));
    // Loading took the entry out of the queue, so its old id no longer leads to a performance.
    QVERIFY(!s.queuedPerformancePartners(entry).value("valid").toBool());
    // Once playback runs the partners are fixed, so the same negated song id that worked a moment
    // ago is no longer valid.
    QVERIFY(zarn_core_play(s.c()));
    s.refresh();
    QVERIFY(!s.queuedPerformancePartners(-songId).value("valid").toBool());
  }
};

QTEST_MAIN(QueueOperationsTest)
#include "tst_queue_operations.moc"
