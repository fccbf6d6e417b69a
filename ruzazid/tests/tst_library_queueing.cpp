// Queueing from the library window and the song search over a library the
// real zarn-indexer built: selections, refusals, the duplicate-song guard
// on a real core, performances with partners, and media files dropped on a
// singer.
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "library_fixture.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/history.h"
#include "zarn/rotation.h"

using namespace zarn::qtquick;
using library_fixture::IndexedLibrary;

namespace {

// Returns the queue's song ids in queue order. A singerId of 0 means the entries of all singers.
QList<int> queuedSongs(zarn_core* core, int singerId = 0) {
  QList<int> songs;
  for (int n = 0; n < zarn_core_queue_count(core); ++n) {
    if (singerId == 0 || zarn_core_queue_entry_singer_id(core, n) == singerId)
      songs.append(zarn_core_queue_entry_song_id(core, n));
  }
  return songs;
}

// Reads the page currently shown, so the library window's rows must be loaded and row must be
// within them. Overlay searches do not change these rows.
int rowSong(const ZarnQtQuickOperatorState& state, int row) {
  return state.libraryRows().at(row).toMap().value("id").toInt();
}

}  // namespace

// The indexed library is shared, while each case gets its own state and core, so queue, history
// and singers start fresh. The drop cases write their files to separate subfolders of folder_.
class TestLibraryQueueing : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  IndexedLibrary library_;

  // A state over the library with the page shown and singers Ann, Bob, ...
  std::unique_ptr<ZarnQtQuickOperatorState> makeState(int singers = 2) {
    // Null means the import found no tracks, which callers check. The name list has six entries,
    // so singers must not exceed six.
    auto state = std::make_unique<ZarnQtQuickOperatorState>();
    if (importIndexTracks(state->core(), library_.indexRoot, library_.mediaRoot) == 0) return nullptr;
    const char* names[] = {"Ann", "Bob", "Cat", "Dan", "Eve", "Fay"};
    for (int i = 0; i < singers; ++i) zarn_core_add_singer(state->core(), names[i]);
    // Loads the page rows that rowSong and the row-based queue calls depend on.
    state->showLibraryDialog();
    return state;
  }
  // Turns a position in the singer list, starting at 0, into the core's singer id. The row-based
  // calls take the position, the core functions take the id.
  int singerId(ZarnQtQuickOperatorState& state, int index) { return zarn_core_singer_id(state.core(), index); }

 private slots:
  void initTestCase() {
    // Every case starts a night of its own, never the one the last case left.
    QSettings().setValue(QStringLiteral("recovery/automaticallyLoadLastSession"), false);
    QSettings().setValue(QStringLiteral("recovery/saveSessionOnQuit"), false);
    QStringList names;
    // All 40 songs fit on the default page, so any row from 0 to 39 can be used without paging.
    for (int i = 0; i < 40; ++i) names.append(QStringLiteral("Pop/Artist %1 - Title %1.mp3").arg(i, 2, 10, QLatin1Char('0')));
    library_ = library_fixture::buildIndexedLibrary(folder_.path(), names);
    QVERIFY2(!library_.generation.isEmpty(), "indexing the fixture library failed");
  }

  // Covers both sources of a selection, the window's page and the search overlay, and when each
  // closes or signals.
  void selectedRowsAreQueuedOnceInRowOrder() {
    auto state = makeState();
    QVERIFY(state);
    state->setSafetyMode(true);
    state->setCloseSongPickerAfterQueue(true);
    // The repeated 3 counts once, and 99 and -2 are outside the 40 rows, which leaves rows 1 and
    // 3. They are queued in that order although 3 was selected first.
    state->queueLibraryResults({3, 1, 3, 99, -2}, 0);
    QCOMPARE(queuedSongs(state->core()), QList<int>({rowSong(*state, 1), rowSong(*state, 3)}));
    QCOMPARE(state->status(), QStringLiteral("Queued 2 songs"));
    QVERIFY2(!state->libraryDialogVisible(), "queueing from the window closes it when asked to");

    // Opened again because the queueing above closed it. With the setting off, the next call must
    // leave it open.
    state->showLibraryDialog();
    state->setCloseSongPickerAfterQueue(false);
    state->queueLibraryResult(5, 1);
    QCOMPARE(queuedSongs(state->core(), singerId(*state, 1)), QList<int>({rowSong(*state, 5)}));
    QVERIFY(state->libraryDialogVisible());

    // "title" occurs in every fixture name, so the overlay has enough rows for the selection
    // below.
    state->searchLibrary(QStringLiteral("title"));
    QSignalSpy succeeded(state.get(), &ZarnQtQuickOperatorState::searchQueueSucceeded);
    // These rows index the overlay's results, not the page. The whole selection reports success
    // with a single signal.
    state->queueSearchResults({0, 2}, 1);
    QCOMPARE(succeeded.count(), 1);
    // Row 5 from before plus the two songs just queued.
    QCOMPARE(queuedSongs(state->core(), singerId(*state, 1)).size(), 3);
  }

  // Playing a row at once loads it for the chosen singer only while no other song is in the way.
  void playNowLoadsTheRow() {
    auto state = makeState();
    QVERIFY(state);
    state->playLibraryResultNow(6, 1);
    QCOMPARE(zarn_core_current_song_id(state->core()), rowSong(*state, 6));
    QCOMPARE(zarn_core_current_singer_id(state->core()), singerId(*state, 1));
    state->searchLibrary(QStringLiteral("title"));
    QSignalSpy asked(state.get(), &ZarnQtQuickOperatorState::queueActivationConfirmationRequested);
    state->playSearchResultNow(2, 0);  // another song is loaded: the operator is asked first
    QCOMPARE(asked.count(), 1);
    // Nothing is replaced until the operator confirms, so row 6 stays loaded.
    QCOMPARE(zarn_core_current_song_id(state->core()), rowSong(*state, 6));
  }

  void refusedRequestsQueueNothing() {
    auto state = makeState();
    QVERIFY(state);
    // There are two singers, so 0 and 1 are valid positions and 2 is the first one past the end.
    state->queueLibraryResults({0}, 2);
    QCOMPARE(state->status(), QStringLiteral("Select a singer before queueing"));
    state->queueSearchResults({0}, -1);
    QCOMPARE(state->status(), QStringLiteral("Select a singer before queueing"));
    state->playLibraryResultNow(0, 7);
    QCOMPARE(state->status(), QStringLiteral("Select a singer before playing"));

    // Out-of-range rows and a bad singer in the search's play-now say nothing.
    QSignalSpy changed(state.get(), &ZarnQtQuickOperatorState::changed);
    state->playLibraryResultNow(500, 7);
    state->playLibraryResultNow(-1, 0);
    state->queueLibraryResults({}, 0);
    state->queueLibraryResults({"x", 400}, 0);
    state->searchLibrary(QStringLiteral("title"));
    // The search above signals a change of its own. Clearing here leaves the count to the two
    // play-now calls below.
    changed.clear();
    // A valid row with a singer that does not exist, then a row past the results with a valid
    // singer.
    state->playSearchResultNow(0, 9);
    state->playSearchResultNow(300, 0);
    QCOMPARE(changed.count(), 0);
    // Holds for every request in this case, including those that did set a status.
    QVERIFY(queuedSongs(state->core()).isEmpty());
  }

  // The duplicate-song guard between the invokables and the queue, on a
  // real core: loaded, queued and recently performed songs.
  void duplicateGuard_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("safety");
    QTest::addColumn<int>("singer");
    QTest::addColumn<QString>("prompt");  // empty: queued at once
    // The singer named in the question is the one the song is being queued for, not the one who
    // already has it.
    const QString one = QStringLiteral("This song is already queued, loaded, or was recently performed. Queue it for %1 anyway?");
    QTest::addRow("queued for the same singer") << "queued-ann" << true << 0 << one.arg("Ann");
    QTest::addRow("queued for the same singer, safety off") << "queued-ann" << false << 0 << QString();
    // A song waiting in the queue is a duplicate only for the same singer, whereas a loaded or
    // recently performed song counts whoever sang it.
    QTest::addRow("queued for another singer") << "queued-bob" << true << 0 << QString();
    QTest::addRow("loaded for another singer") << "current-bob" << true << 0 << one.arg("Ann");
    // The newest 25 performances count as recent. The song was performed by Ann and is now queued
    // for Bob, and still leads to the question.
    QTest::addRow("25th newest performance") << "history-25" << true << 1 << one.arg("Bob");
    QTest::addRow("26th newest performance") << "history-26" << true << 1 << QString();
  }
  void duplicateGuard() {
    QFETCH(QString, setup);
    QFETCH(bool, safety);
    QFETCH(int, singer);
    QFETCH(QString, prompt);
    auto state = makeState();
    QVERIFY(state);
    zarn_core* core = state->core();
    state->setSafetyMode(safety);
    const int song = rowSong(*state, 0);
    const int ann = singerId(*state, 0);
    const int bob = singerId(*state, 1);
    if (setup == "queued-ann") QVERIFY(zarn_core_enqueue_for_singer(core, song, ann) > 0);
    if (setup == "queued-bob") QVERIFY(zarn_core_enqueue_for_singer(core, song, bob) > 0);
    // Activation needs a queue entry, so the song is queued for Bob first and then loaded from
    // there.
    if (setup == "current-bob") QVERIFY(zarn_core_activate_queue_entry(core, zarn_core_enqueue_for_singer(core, song, bob)));
    if (setup.startsWith("history-")) {
      // The number in the setup name is the song's place counted from the newest, so "history-25"
      // needs 24 newer performances.
      const int newer = setup.mid(8).toInt() - 1;
      QVERIFY(zarn_core_restore_history_entry(core, song, ann, "", 1.7e12));
      // Each entry gets a later time than the song's own. They use rows 10 to 29, so row 0 is
      // never performed a second time, which would make it recent again.
      for (int i = 0; i < newer; ++i) QVERIFY(zarn_core_restore_history_entry(core, rowSong(*state, 10 + i % 20), ann, "", 1.7e12 + i + 1));
    }
    // Taken after the setup, which may have queued something itself, so the checks below measure
    // only the call under test.
    const int queuedBefore = zarn_core_queue_count(core);
    QSignalSpy asked(state.get(), &ZarnQtQuickOperatorState::duplicateQueueConfirmationRequested);
    state->queueLibraryResults({0}, singer);
    if (prompt.isEmpty()) {
      QCOMPARE(asked.count(), 0);
      QCOMPARE(zarn_core_queue_count(core), queuedBefore + 1);
    } else {
      QCOMPARE(asked.count(), 1);
      QCOMPARE(asked.first().first().toString(), prompt);
      QCOMPARE(state->status(), QStringLiteral("Duplicate-song confirmation required"));
      // While the question is open the queue stays as it was.
      QCOMPARE(zarn_core_queue_count(core), queuedBefore);
    }
  }

  // Rows 0 and 2 are already queued for Ann and row 1 is not, so a selection of three songs holds
  // two duplicates.
  void severalDuplicatesAskOnce() {
    auto state = makeState();
    QVERIFY(state);
    state->setSafetyMode(true);
    const int ann = singerId(*state, 0);
    QVERIFY(zarn_core_enqueue_for_singer(state->core(), rowSong(*state, 0), ann) > 0);
    QVERIFY(zarn_core_enqueue_for_singer(state->core(), rowSong(*state, 2), ann) > 0);
    QSignalSpy asked(state.get(), &ZarnQtQuickOperatorState::duplicateQueueConfirmationRequested);
    state->queueLibraryResults({0, 1, 2}, 0);
    QCOMPARE(asked.count(), 1);
    // The number in the question counts the duplicates, not the whole selection.
    QCOMPARE(asked.first().first().toString(),
             QStringLiteral("2 selected songs are duplicates. Queue them for Ann anyway?"));
    // Only the two entries from the setup: row 1 waits for the answer too, although it is no
    // duplicate.
    QCOMPARE(zarn_core_queue_count(state->core()), 2);
  }

  // At most four people can join the singer, and a named guest takes one of those places. One bad
  // partner id refuses the whole request.
  void searchPerformanceWithPartners_data() {
    QTest::addColumn<QVariantList>("partners");  // singer indexes, or plain values when not an int
    QTest::addColumn<QString>("guest");
    QTest::addColumn<bool>("queued");
    // A guest name of only spaces counts as no guest, so the four partners still fit.
    QTest::addRow("four partners") << QVariantList{1, 2, 3, 4} << "  " << true;
    QTest::addRow("three partners and a guest") << QVariantList{1, 2, 3} << "Zoe" << true;
    QTest::addRow("four partners and a guest") << QVariantList{1, 2, 3, 4} << "Zoe" << false;
    // Must be refused, not rounded down to the id 2.
    QTest::addRow("a partner id of 2.5") << QVariantList{1, 2.5} << "" << false;
    QTest::addRow("a partner id that is text") << QVariantList{1, QStringLiteral("two")} << "" << false;
    // Written as a double so that it is passed on as the id 0. An int 0 would be turned into the
    // first singer's id.
    QTest::addRow("a partner id of 0") << QVariantList{0.0} << "" << false;
    // One more than an int can hold, so a plain conversion could not keep the value.
    QTest::addRow("a partner id past 2^31-1") << QVariantList{2147483648.0} << "" << false;
  }
  void searchPerformanceWithPartners() {
    QFETCH(QVariantList, partners);
    QFETCH(QString, guest);
    QFETCH(bool, queued);
    // Six singers, so that positions 1 to 4 exist as partners beside the singer at 0.
    auto state = makeState(6);
    QVERIFY(state);
    QVariantList ids;
    // Only int values are singer positions and are replaced by ids. Doubles and text go through
    // unchanged to test how they are refused.
    for (const QVariant& partner : partners)
      ids.append(partner.typeId() == QMetaType::Int ? QVariant(singerId(*state, partner.toInt())) : partner);
    QSignalSpy succeeded(state.get(), &ZarnQtQuickOperatorState::searchQueueSucceeded);
    // Unlike the row-based calls, this one takes a song id and singer ids.
    state->queueSearchPerformance(rowSong(*state, 4), singerId(*state, 0), ids, guest);
    QCOMPARE(zarn_core_queue_count(state->core()), queued ? 1 : 0);
    QCOMPARE(succeeded.count(), queued ? 1 : 0);
    // Partners keep the order given, so the first one is the singer at position 1.
    if (queued) QCOMPARE(zarn_core_queue_entry_partner_id(state->core(), 0, 0), singerId(*state, 1));
  }

  void searchPerformanceOfAnUnknownSong() {
    auto state = makeState();
    QVERIFY(state);
    // Neither 0 nor 987654 is the id of a song in this library of 40, and both requests must leave
    // the queue empty.
    state->queueSearchPerformance(0, singerId(*state, 0), {});
    state->queueSearchPerformance(987654, singerId(*state, 0), {});
    QCOMPARE(zarn_core_queue_count(state->core()), 0);
  }

  // The import runs in the background, so this case checks the state while it is busy as well as
  // the result.
  void droppedFilesAreImportedThenQueued() {
    auto state = makeState();
    QVERIFY(state);
    const QString drops = folder_.filePath("drops");
    QVERIFY(media_index_fixture::writeMp3(QDir(drops).filePath("New Artist - New Song.mp3")));
    QVERIFY(media_index_fixture::writeFile(QDir(drops).filePath("notes.txt"), "not a song text\n"));
    QVERIFY(media_index_fixture::writeFile(QDir(drops).filePath("cover.jpg"), "jpeg"));
    // The symbolic link points to the new song. It must not lead to a second song or a second
    // queue entry.
    QVERIFY(QFile::link(QDir(drops).filePath("New Artist - New Song.mp3"), QDir(drops).filePath("Linked - Song.mp3")));
    // A song the library already has: it is queued but must not be added again.
    const QString known = state->libraryRows().at(7).toMap().value("path").toString();
    const int songsBefore = zarn_core_song_count(state->core());
    const quint64 revisionBefore = zarn_core_library_revision(state->core());
    // Of the seven items only the new MP3, given as a file URL, and the known path end up queued.
    // The plain text, the picture, the folder and the web address are left out.
    state->addSongsToSinger({QUrl::fromLocalFile(QDir(drops).filePath("New Artist - New Song.mp3")).toString(),
                             QDir(drops).filePath("Linked - Song.mp3"), QDir(drops).filePath("notes.txt"),
                             QDir(drops).filePath("cover.jpg"), drops, known, "https://example.invalid/a.mp3"},
                            1);
    QCOMPARE(state->status(), QStringLiteral("Checking imported media..."));
    state->queueLibraryResults({0}, 0);  // the event waits for the import
    QCOMPARE(state->status(), QStringLiteral("Restoring session..."));
    // Polls with the event loop running, for up to 20 seconds, so that the background import can
    // finish.
    QTRY_COMPARE_WITH_TIMEOUT(state->status(), QStringLiteral("Queued 2 songs"), 20000);
    // Two songs are queued but only one is new, so the library grows by one and its revision
    // changes.
    QCOMPARE(zarn_core_song_count(state->core()), songsBefore + 1);
    QVERIFY(zarn_core_library_revision(state->core()) != revisionBefore);
    const QList<int> queued = queuedSongs(state->core(), singerId(*state, 1));
    QCOMPARE(queued.size(), 2);
    // The dropped order is kept, which puts the known song after the new one.
    QCOMPARE(queued.at(1), state->libraryRows().isEmpty() ? -1 : zarn_core_find_song_by_path(state->core(), known.toUtf8()));

    state->addSongsToSinger({QDir(drops).filePath("cover.jpg")}, 1);
    QTRY_COMPARE_WITH_TIMEOUT(state->status(), QStringLiteral("No supported songs were added"), 20000);
  }

  // What a dropped file brings into the library: an UltraStar text under
  // an upper-case suffix keeps the core's format for it, a tagged MP3 its
  // provider code, and a second drop of the same files adds nothing.
  void droppedSongTextsAndTaggedCodes() {
    auto state = makeState();
    QVERIFY(state);
    // A folder of its own, so files from the other drop case cannot affect the counts.
    const QString drops = folder_.filePath("drops-tagged");
    const QString songText = QDir(drops).filePath("Duet - Tune.TXT");
    const QString tagged = QDir(drops).filePath("Tagged - Song.mp3");
    // The audio file that the song text names in its #MP3 line. It is not dropped itself and must
    // not be counted as a song.
    QVERIFY(media_index_fixture::writeMp3(QDir(drops).filePath("tune.mp3")));
    QVERIFY(media_index_fixture::writeFile(
        songText, "#TITLE:Tune\n#ARTIST:Duet\n#MP3:tune.mp3\n#BPM:300\n#GAP:1000\n: 4 2 5 Hel\n: 6 2 7 lo\nE\n"));
    QVERIFY(media_index_fixture::writeMp3(tagged));
    // Tagged in lower case; the library is expected to report the code as "SC".
    QVERIFY(media_index_fixture::tagProvider(tagged, "sc"));
    const int songsBefore = zarn_core_song_count(state->core());
    // Through a path with a detour, as a file manager may hand it over.
    state->addSongsToSinger({QDir(drops).filePath("../drops-tagged/Duet - Tune.TXT"), tagged}, 0);
    // Waits for the import, since the ids looked up below exist only once it is done.
    QTRY_COMPARE_WITH_TIMEOUT(state->status(), QStringLiteral("Queued 2 songs"), 20000);
    QCOMPARE(zarn_core_song_count(state->core()), songsBefore + 2);
    // Looked up by the plain path although the file was dropped through "..", so the stored path
    // must have the detour removed.
    const int textSong = zarn_core_find_song_by_path(state->core(), songText.toUtf8());
    const int taggedSong = zarn_core_find_song_by_path(state->core(), tagged.toUtf8());
    QVERIFY(textSong > 0 && taggedSong > 0);
    // The format, title and provider getters take a song's index, not its id, so each id is
    // converted first.
    const int textIndex = zarn_core_song_index(state->core(), textSong);
    const int taggedIndex = zarn_core_song_index(state->core(), taggedSong);
    QCOMPARE(QString::fromUtf8(zarn_core_song_format(state->core(), textIndex)), QStringLiteral("ultrastar"));
    // The title comes from the #TITLE line inside the text, not from the file name "Duet - Tune".
    QCOMPARE(QString::fromUtf8(zarn_core_song_title(state->core(), textIndex)), QStringLiteral("Tune"));
    QCOMPARE(QString::fromUtf8(zarn_core_song_format(state->core(), taggedIndex)), QStringLiteral("mp3"));
    QCOMPARE(QString::fromUtf8(zarn_core_song_provider(state->core(), taggedIndex)), QStringLiteral("SC"));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(queuedSongs(state->core(), singerId(*state, 0)), (QList<int>{textSong, taggedSong}));

    // Known songs: queued again (the guard asks first), nothing added.
    const quint64 revision = zarn_core_library_revision(state->core());
    state->addSongsToSinger({songText, QUrl::fromLocalFile(tagged).toString()}, 1);
    // The same text as after the first drop, but addSongsToSinger sets a checking status straight
    // away, so the old one cannot satisfy this wait.
    QTRY_COMPARE_WITH_TIMEOUT(state->status(), QStringLiteral("Queued 2 songs"), 20000);
    QCOMPARE(zarn_core_song_count(state->core()), songsBefore + 2);
    // An unchanged revision shows that the second drop did not touch the library at all, which the
    // song count alone could not show.
    QCOMPARE(zarn_core_library_revision(state->core()), revision);
    QCOMPARE(queuedSongs(state->core(), singerId(*state, 1)), (QList<int>{textSong, taggedSong}));
  }
};

QTEST_MAIN(TestLibraryQueueing)
#include "tst_library_queueing.moc"
