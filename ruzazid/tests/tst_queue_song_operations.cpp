// The duplicate-song rule, the queue operations that keep queued-at times,
// and the held load-or-play request, against a real core.
#include <QtTest>

#include "library/duplicate_queue_songs.h"
#include "library/pending_queue_activation.h"
#include "library/queue_song_operations.h"
#include "zarn/core.h"
#include "zarn/history.h"
#include "zarn/rotation.h"

using namespace zarn::qtquick;

namespace {

// Calls the queue helper functions directly on a bare core, without an operator state in between.
// The fixture owns one core and frees it at the end of each test, and the tests hold the map of
// queued-at times themselves. They pass both to each operation and then compare them, because a
// time must exist for an entry that was kept and must be gone for one that was taken out. A fixed
// clock makes those times predictable. The held load-or-play request is plain data and is tested
// without a core.
struct Core {
  Core() : core(zarn_core_create()) {}
  ~Core() { zarn_core_free(core); }
  int song(int n) {
    const QByteArray path = "/media/song" + QByteArray::number(n) + ".mp3";
    return zarn_core_add_song(core, path.constData(), "Title", "Artist", "MP3");
  }
  // Sings the song through to the history.
  void perform(int songId, int singerId) {
    // A failed QVERIFY in a helper returns only from the helper, so the caller checks the history
    // count afterwards.
    const int entry = zarn_core_enqueue_for_singer(core, songId, singerId);
    QVERIFY(zarn_core_activate_queue_entry(core, entry));
    QVERIFY(zarn_core_advance(core));
  }
  // Reads the entry at queue index n. Slots fill from the front: 0 ends the list, and -1 marks the
  // guest, whose name goes to *guest while the id is left out of the result. Without a guest
  // *guest is not touched.
  QList<int> partnersOfEntry(int n, QString* guest) {
    QList<int> ids;
    for (int slot = 0; slot < 4; ++slot) {
      const int id = zarn_core_queue_entry_partner_id(core, n, slot);
      if (id == 0) break;
      if (id == -1) *guest = QString::fromUtf8(zarn_core_queue_entry_partner_name(core, n, slot));
      else ids.append(id);
    }
    return ids;
  }
  zarn_core* core;
};

const QueueClock kClock = [] { return qint64(1700000000123); };

}  // namespace

class QueueSongOperationsTest : public QObject {
  Q_OBJECT

 private slots:
  // A loaded song counts for whichever singer asks, a queued one only for the singer it is queued
  // for. Performed songs count within the last 25 performances. The count is per request, so
  // asking for one duplicate twice gives 2.
  void duplicateRule_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("count");
    // Songs 1..30 exist; Ann sings, Ben is another singer.
    QTest::addRow("loaded by another singer") << "current-ben" << true << 1;
    QTest::addRow("safety mode off") << "current-ben" << false << 0;
    QTest::addRow("queued for the same singer") << "queued-ann" << true << 1;
    QTest::addRow("queued for another singer") << "queued-ben" << true << 0;
    QTest::addRow("performed 25 performances ago") << "history-25" << true << 1;
    QTest::addRow("performed 26 performances ago") << "history-26" << true << 0;
    QTest::addRow("asked twice in one batch") << "queued-ann-twice" << true << 2;
  }
  void duplicateRule() {
    QFETCH(QString, setup);
    QFETCH(bool, enabled);
    QFETCH(int, count);
    Core c;
    for (int n = 1; n <= 30; ++n) c.song(n);
    const int ann = zarn_core_add_singer(c.core, "Ann");
    const int ben = zarn_core_add_singer(c.core, "Ben");
    const int target = 1;
    if (setup == "current-ben") {
      QVERIFY(zarn_core_activate_queue_entry(c.core, zarn_core_enqueue_for_singer(c.core, target, ben)));
    } else if (setup.startsWith("queued")) {
      zarn_core_enqueue_for_singer(c.core, target, setup.startsWith("queued-ann") ? ann : ben);
    } else {
      // The target is sung first and then back - 1 other songs, so for 25 there are 24 newer ones
      // and it is exactly the 25th from the end. The others start at song 3, because song 2 is
      // asked about as well and must not become a duplicate itself.
      const int back = setup.endsWith("25") ? 25 : 26;
      c.perform(target, ben);
      for (int n = 1; n < back; ++n) c.perform(2 + n, ben);
      QCOMPARE(zarn_core_history_count(c.core), back);
    }
    const QList<int> asked = setup.endsWith("twice") ? QList<int>{target, 2, target} : QList<int>{target, 2};
    const DuplicateQueueCheck check = findDuplicateQueueSongs(c.core, asked, ann, enabled);
    QCOMPARE(check.duplicateCount, count);
    QCOMPARE(check.hasDuplicates, count > 0);
    QCOMPARE(check.message.isEmpty(), count == 0);
    // The single-song check takes no Safety Mode flag. With the mode off it still reports the
    // duplicate that the batch check leaves out.
    if (asked.size() == 2) QCOMPARE(isDuplicateQueueSong(c.core, target, ann), count > 0 || !enabled);
  }

  void duplicateMessagesNameTheSinger() {
    Core c;
    const int a = c.song(1);
    const int b = c.song(2);
    // The "%1" in the name must come out unchanged, which would fail if the name were treated as
    // part of the message template.
    const int ann = zarn_core_add_singer(c.core, "Ann %1");
    zarn_core_enqueue_for_singer(c.core, a, ann);
    zarn_core_enqueue_for_singer(c.core, b, ann);
    QCOMPARE(findDuplicateQueueSongs(c.core, {a}, ann, true).message,
             QString("This song is already queued, loaded, or was recently performed. Queue it for Ann %1 anyway?"));
    // Song 99 does not exist and is not counted, so the text says 2 and not 3.
    QCOMPARE(findDuplicateQueueSongs(c.core, {a, b, 99}, ann, true).message,
             QString("2 selected songs are duplicates. Queue them for Ann %1 anyway?"));
    // A singer who left meanwhile is named generically; bad ids never count.
    QCOMPARE(findDuplicateQueueSongs(c.core, {a}, 777, true).duplicateCount, 0);
    // The queued entry did not count for singer 777. Once loaded it counts for any singer, which
    // leads to the message without a name.
    QVERIFY(zarn_core_activate_queue_entry(c.core, zarn_core_queue_entry_id(c.core, 0)));
    QCOMPARE(findDuplicateQueueSongs(c.core, {a}, 777, true).message,
             QString("This song is already queued, loaded, or was recently performed. Queue it for the selected "
                     "singer anyway?"));
    QCOMPARE(findDuplicateQueueSongs(c.core, {0, -a}, ann, true).duplicateCount, 0);
    // The song is still loaded here, yet singer 0 gives no duplicate.
    QCOMPARE(findDuplicateQueueSongs(c.core, {a}, 0, true).duplicateCount, 0);
    QVERIFY(!isDuplicateQueueSong(nullptr, a, ann));
  }

  void enqueueKeepsTimesAndDropsEntriesWithRefusedPartners() {
    Core c;
    const int a = c.song(1);
    const int b = c.song(2);
    const int ann = zarn_core_add_singer(c.core, "Ann");
    const int ben = zarn_core_add_singer(c.core, "Ben");
    QueuedAtTimes times;
    // The unknown id 999 is skipped without stopping the batch: a and b are queued, and the first
    // entry id is that of a.
    QueuedSongs queued = enqueueSongsForSinger(c.core, {a, 999, b}, ann, times, kClock, {ben}, "  Guest ");
    QCOMPARE(queued.queued, 2);
    QCOMPARE(queued.firstEntryId, zarn_core_queue_entry_id(c.core, 0));
    QCOMPARE(times.value(queued.firstEntryId), qint64(1700000000123));
    QCOMPARE(times.size(), 2);
    QString guest;
    QCOMPARE(c.partnersOfEntry(1, &guest), QList<int>{ben});
    QCOMPARE(guest, QString("Guest"));

    // The singer as their own partner: each new entry is taken back out.
    queued = enqueueSongsForSinger(c.core, {a, b}, ann, times, kClock, {ann}, {});
    QCOMPARE(queued.queued, 0);
    // With nothing kept the first entry id is 0, so a caller can tell that there is no entry to
    // load.
    QCOMPARE(queued.firstEntryId, 0);
    QCOMPARE(zarn_core_queue_count(c.core), 2);
    QCOMPARE(times.size(), 2);
    // The explicit length 3 keeps the NUL and the "b" in the string. A guest name with a NUL
    // inside is refused, and the song is not queued without it.
    QCOMPARE(enqueueSongsForSinger(c.core, {a}, ann, times, kClock, {}, QString::fromUtf8("a\0b", 3)).queued, 0);
    QCOMPARE(enqueueSongsForSinger(c.core, {a}, 0, times, kClock).queued, 0);
    QCOMPARE(zarn_core_queue_count(c.core), 2);
  }

  void queueBeforeEntry() {
    Core c;
    const int a = c.song(1);
    const int b = c.song(2);
    const int ann = zarn_core_add_singer(c.core, "Ann");
    const int ben = zarn_core_add_singer(c.core, "Ben");
    const int annFirst = zarn_core_enqueue_for_singer(c.core, a, ann);
    const int benFirst = zarn_core_enqueue_for_singer(c.core, a, ben);
    QueuedAtTimes times;
    // Ann's first entry is at index 0, so the new one takes that index and moves the others back.
    // The queue then holds three entries, one of them with a queued-at time.
    QueueEntryOutcome outcome = queueSongBeforeEntry(c.core, b, ann, annFirst, times, kClock);
    QVERIFY(outcome.done);
    QCOMPARE(zarn_core_queue_entry_id(c.core, 0), outcome.entryId);
    QVERIFY(times.contains(outcome.entryId));
    // Ben's entry is no place for Ann's song: nothing stays behind.
    outcome = queueSongBeforeEntry(c.core, b, ann, benFirst, times, kClock);
    QVERIFY(!outcome.done);
    QCOMPARE(zarn_core_queue_count(c.core), 3);
    QCOMPARE(times.size(), 1);
    // Entry id 0 names no entry, so there is no position to insert at.
    QVERIFY(!queueSongBeforeEntry(c.core, b, ann, 0, times, kClock).done);
  }

  void activationRequeuesWithTheLoadedPartners_data() {
    QTest::addColumn<bool>("requeue");
    QTest::addRow("retained") << true;
    QTest::addRow("removed") << false;
  }
  void activationRequeuesWithTheLoadedPartners() {
    QFETCH(bool, requeue);
    Core c;
    const int a = c.song(1);
    const int ann = zarn_core_add_singer(c.core, "Ann");
    const int ben = zarn_core_add_singer(c.core, "Ben");
    QueuedAtTimes times;
    const QueuedSongs queued = enqueueSongsForSinger(c.core, {a}, ann, times, kClock, {ben}, "Gus");
    // The three ids must agree with the entry as it is now.
    QVERIFY(!activateQueueEntryAndRequeue(c.core, queued.firstEntryId, ben, a, requeue, times, kClock).done);
    QVERIFY(!activateQueueEntryAndRequeue(c.core, queued.firstEntryId, ann, a + 1, requeue, times, kClock).done);
    const QueueEntryOutcome outcome =
        activateQueueEntryAndRequeue(c.core, queued.firstEntryId, ann, a, requeue, times, [] { return qint64(5); });
    QVERIFY(outcome.done);
    QCOMPARE(zarn_core_current_song_id(c.core), a);
    QVERIFY(!times.contains(queued.firstEntryId));
    // Loading takes the only entry out, so the queue is empty unless the song is put back as a new
    // entry with its own id.
    QCOMPARE(zarn_core_queue_count(c.core), requeue ? 1 : 0);
    if (!requeue) {
      QCOMPARE(outcome.entryId, 0);
      return;
    }
    QCOMPARE(zarn_core_queue_entry_id(c.core, 0), outcome.entryId);
    QCOMPARE(times.value(outcome.entryId), qint64(5));
    QString guest;
    // Partners and guest must be copied along, because the requeued song is a new entry.
    QCOMPARE(c.partnersOfEntry(0, &guest), QList<int>{ben});
    QCOMPARE(guest, QString("Gus"));
  }

  void activationRunsTheGivenActivator() {
    Core c;
    const int a = c.song(1);
    const int ann = zarn_core_add_singer(c.core, "Ann");
    QueuedAtTimes times;
    const int entry = enqueueSongsForSinger(c.core, {a}, ann, times, kClock).firstEntryId;
    int calls = 0;
    // The activator counts its call and then reports failure through the comma operator. The
    // operation must stop there: the entry and its time stay, and no copy is queued although a
    // requeue was asked for.
    QVERIFY(!activateQueueEntryAndRequeue(c.core, entry, ann, a, true, times, kClock, [&] { return ++calls, false; })
                 .done);
    QCOMPARE(calls, 1);
    QVERIFY(times.contains(entry));
    QCOMPARE(zarn_core_queue_count(c.core), 1);
  }

  void lookups() {
    Core c;
    const int a = c.song(1);
    const int ann = zarn_core_add_singer(c.core, "Ann");
    const int ben = zarn_core_add_singer(c.core, "Ben");
    const int entry = zarn_core_enqueue_for_singer(c.core, a, ben);
    QVERIFY(isQueueEntryOfSinger(c.core, ben, entry));
    QVERIFY(!isQueueEntryOfSinger(c.core, ann, entry));
    QVERIFY(!isQueueEntryOfSinger(c.core, ben, entry + 1));
    // Places in the rotation count from 0, so Ben, who was added second, is at 1. An unknown
    // singer gives -1.
    QCOMPARE(singerIndexOf(c.core, ben), 1);
    QCOMPARE(singerIndexOf(c.core, 0), -1);
    QVERIFY(singerExists(c.core, ann));
    QVERIFY(!singerExists(c.core, ben + 1));
    QCOMPARE(queueIndexOfEntry(c.core, entry), 0);
    QueuedAtTimes times{{entry, 1}};
    // Forgetting an entry that has no time is harmless and must not disturb the others.
    forgetQueuedAt(times, entry + 1);
    forgetQueuedAt(times, entry);
    QVERIFY(times.isEmpty());
  }

  void pendingRequest() {
    PendingQueueActivation pending;
    // An empty request is not valid, even though an empty path and 0 would match its initial
    // state.
    QVERIFY(!pendingActivationStillValid(pending, QString(), 0));
    storePendingSongActivation(pending, {{4, 5}, 2, true, {3}, "Gus"}, "/media/a.mp3", 2);
    QVERIFY(hasPendingSongActivation(pending));
    QVERIFY(pendingActivationStillValid(pending, "/media/a.mp3", 2));
    // The media path is compared with case, so a path that differs only in one letter's case
    // counts as another performance.
    QVERIFY(!pendingActivationStillValid(pending, "/media/A.mp3", 2));
    QVERIFY(!pendingActivationStillValid(pending, "/media/a.mp3", 3));
    // An entry request replaces the songs request.
    ZarnPendingSingerOrder order;
    order.singerIds = {2, 1};
    storePendingEntryActivation(pending, {0, 0, 0, true, order}, "", 0);
    QVERIFY(!hasPendingSongActivation(pending));
    QVERIFY(pendingActivationStillValid(pending, "", 0));
    const PendingEntryActivation entry = takePendingEntryActivation(pending);
    // The singer order travels with the request and is handed back unchanged.
    QCOMPARE(entry.singerOrder.singerIds, (QList<qint32>{2, 1}));
    // Taking the request also clears it, so it cannot be carried out twice. The same path and
    // number that matched before are now refused.
    QVERIFY(!pendingActivationStillValid(pending, "", 0));

    storePendingSongActivation(pending, {{4}, 2, false, {3}, "Gus"}, "/m", 2);
    const PendingSongActivation songs = takePendingSongActivation(pending);
    QCOMPARE(songs.partnerIds, QList<int>{3});
    QCOMPARE(songs.guestName, QString("Gus"));
    QVERIFY(!hasPendingSongActivation(pending));
    // The path noted at the time of the request goes as well, so nothing of it can match a later
    // check.
    QVERIFY(pending.mediaPathAtRequest.isEmpty());
  }
};

QTEST_GUILESS_MAIN(QueueSongOperationsTest)
#include "tst_queue_song_operations.moc"
