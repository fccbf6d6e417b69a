// The published rotation rows in a real QML engine: after each edit of the
// core the singer, queue and selected-singer lists show the expected texts
// and badges, a refresh that changes nothing creates no delegate, and rows
// stay whole while another thread edits the queue.
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "operator_state_probe.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

namespace {

// Each test edits a core through its C calls or plants values in the operator state, runs a
// refresh, and compares what comes out. Tests with a window read the delegates that QML built from
// the state's properties, while the others read the published rows directly. Edits to the core
// stay out of the rows until a refresh runs, so each check follows one; only writes through the
// selection setter show at once. The songs come from three short files generated once at the
// start, and each test builds a state of its own.
const QString kDash = QStringLiteral("\u2014");

class RowsProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  void refresh() { refreshPublishedState(); }
  void refreshRotation() { refreshRotationProjection(false); }
  // Writes the member directly, so no range check runs and no signal goes out here; the selected
  // list follows at the next refresh. Tests of the setter itself use setSelectedSingerIndex or the
  // property.
  void select(int index) { selectedSingerIndex_ = index; }
  void setState(int singerId, const QString& state) { singerStates_.insert(singerId, state); }
  // A singer without an entry counts as ready, so removing the entry is the way back from "Away"
  // or "Skipped".
  void clearState(int singerId) { singerStates_.remove(singerId); }
  // Gives 0 when the armed row has no singerId, since a missing map value converts to 0; singer
  // ids are positive.
  int armedSinger() const { return armedPreviewRow().value(QStringLiteral("singerId")).toInt(); }
  int nextSinger() const { return nextEligibleSingerId(); }
  // The key is the media path, a null character and the CDG path, in that order;
  // mediaIssueKeysKeepPathsApart checks that other splits do not match.
  void setIssue(const QString& key, const QString& issue) { queueMediaIssues_.insert(key, issue); }
  void setQueuedAt(int entryId, qint64 at) { queuedAtTimes_.insert(entryId, at); }
  void markCompleted() { currentPerformanceCompleted_ = true; }
  QVariantList stateRows() const { return singerStateRows_; }
  // As the duration measurement will store it.
  void setDuration(const QString& path, qint64 milliseconds) {
    // The insert and the revision step belong together: code that compares the revision with a
    // remembered one would otherwise miss the new length.
    mediaDurations_.insert(path, milliseconds);
    ++durationsRevision_;
  }
  int firstQueueId(int singerId) const { return firstQueueIdForSinger(singerId); }
};

// Counts the delegates each list creates.
class DelegateProbe : public QObject {
  Q_OBJECT

 public:
  // QML calls this by name, so it has to stay invokable. A list's first call starts from 0, and a
  // delegate that is destroyed and made again counts twice, which is how a needless rebuild shows.
  Q_INVOKABLE void created(const QString& list) { ++counts[list]; }
  QHash<QString, int> counts;
};

// Owns the state, the probe and the engine that shows them. The engine holds only plain pointers
// to the other two, so they are declared before it: members are destroyed in reverse order, and
// the QML objects go while what they are bound to still exists.
struct Window {
  std::unique_ptr<RowsProbe> state = std::make_unique<RowsProbe>();
  DelegateProbe probe;
  QQmlApplicationEngine engine;
  QStringList warnings;
  QQuickWindow* window = nullptr;

  Window() {
    // Connected before the load so that warnings raised while the QML is being created are
    // collected too; window tests end by comparing the collection with an empty list.
    QObject::connect(&engine, &QQmlApplicationEngine::warnings, &engine, [this](const QList<QQmlError>& errors) {
      for (const QQmlError& error : errors) warnings << error.toString();
    });
    // Both context properties are set before the load, because bindings evaluated during creation
    // look the names up straight away and would otherwise warn about undefined names.
    engine.rootContext()->setContextProperty(QStringLiteral("operatorState"), state.get());
    engine.rootContext()->setContextProperty(QStringLiteral("probe"), &probe);
    engine.load(QUrl::fromLocalFile(QStringLiteral(ZARN_TEST_DATA_DIR "/RotationRows.qml")));
    // The pointer stays null when the load fails or the root is not a window, so tests check it
    // before calling texts(), which uses it unchecked.
    if (!engine.rootObjects().isEmpty()) window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  }

  zarn_core* core() const { return state->core(); }

  // The texts of a list's delegates, in row order.
  QStringList texts(const char* list) {
    auto* view = window->findChild<QQuickItem*>(QLatin1String(list));
    // Failures come back as text instead of ending the test here, so the caller's comparison
    // prints what was wrong.
    if (view == nullptr) return {QStringLiteral("no list")};
    // A list view may put off its layout until the next frame. Forcing it makes the count and the
    // delegates match the rows just published, without waiting for the event loop.
    QMetaObject::invokeMethod(view, "forceLayout");
    QStringList result;
    const int count = view->property("count").toInt();
    for (int i = 0; i < count; ++i) {
      QQuickItem* item = nullptr;
      // Gives null for a row that has no delegate, for instance one outside the visible area, so
      // the view must be tall enough for the rows a test reads.
      QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
      result << (item != nullptr ? item->property("text").toString() : QStringLiteral("no delegate"));
    }
    return result;
  }
};

}  // namespace

// The generated files and their measured lengths are shared by all tests and only read after
// initTestCase. Singers, songs and queue entries belong to the state a test builds, so tests do
// not see each other's edits.
class RotationRowsTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  QTemporaryDir media_;
  // Filled in step with lengths_: index n is the file of song n in both, and song() uses the same
  // index for its title and artist.
  QStringList paths_;
  QList<qint64> lengths_;  // as ffprobe measures the files

  // Songs the core imports from real files: "Alpha" by "Band", "Beta" by no
  // artist, "Gamma" by "Trio".
  int song(zarn_core* core, int n) {
    // Both tables and paths_ have three entries, so n must be 0, 1 or 2. The empty artist is
    // deliberate input: the rows show it as "Unknown artist", while the plain queue text leaves
    // the artist out.
    static const char* titles[] = {"Alpha", "Beta", "Gamma"};
    static const char* artists[] = {"Band", "", "Trio"};
    return zarn_core_add_song_file(core, paths_.at(n).toUtf8().constData(), titles[n], artists[n], "MP3", "");
  }

 private slots:
  // A failed check here stops the run before the first test, so a missing ffmpeg or ffprobe
  // appears as one failure and not as many odd ones.
  void initTestCase() {
    QVERIFY(home_.prepare());
    QVERIFY(media_.isValid());
    for (int n = 0; n < 3; ++n) {
      const QString path = media_.filePath(QStringLiteral("song%1.mp3").arg(n));
      QProcess ffmpeg;
      // The tones last 1, 2 and 3 seconds, so each song has a length of its own and a wait built
      // from the wrong song gives a different sum.
      ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                              QStringLiteral("lavfi"), QStringLiteral("-i"),
                                              QStringLiteral("sine=frequency=440:duration=%1").arg(n + 1),
                                              QStringLiteral("-y"), path});
      QVERIFY(ffmpeg.waitForFinished(30000));
      QCOMPARE(ffmpeg.exitCode(), 0);
      paths_ << path;
      QProcess ffprobe;
      ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
                                                QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
      QVERIFY(ffprobe.waitForFinished(30000));
      bool ok = false;
      const double seconds = QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed().toDouble(&ok);
      QVERIFY(ok);
      // The measured length is kept instead of the requested one, because an encoded MP3 need not
      // last exactly n + 1 seconds. A reading of 1.0449 seconds is stored as 1045 milliseconds.
      lengths_ << std::llround(seconds * 1000.0);
    }
  }

  // "mm:ss" of a measured length, worked out apart from the code under test.
  static QString minutesAndSeconds(qint64 milliseconds) {
    // Adding 500 before the integer division rounds to the nearest second: 2499 gives 2 and 2500
    // gives 3, while 65499 gives 65 and prints as "01:05".
    const qint64 seconds = (milliseconds + 500) / 1000;
    return QString::asprintf("%02lld:%02lld", seconds / 60, seconds % 60);
  }

  // One night's edits, each followed by the refresh its operation ends with.
  void listsFollowTheEdits() {
    Window window;
    QVERIFY(window.window != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window.window));
    RowsProbe& state = *window.state;
    zarn_core* core = window.core();
    const int alpha = song(core, 0);
    const int beta = song(core, 1);
    const int gamma = song(core, 2);
    QVERIFY(alpha > 0 && beta > 0 && gamma > 0);

    const int ada = zarn_core_add_singer(core, "Ada");
    const int ben = zarn_core_add_singer(core, "Ben");
    state.refresh();
    // A singer text holds name, badge, number of queued songs and length of the next song. With
    // nothing queued nobody is next, so the badge is empty.
    QCOMPARE(window.texts("singerList"), (QStringList{"Ada||0|" + kDash, "Ben||0|" + kDash}));
    QCOMPARE(window.texts("queueList"), QStringList{});
    QCOMPARE(state.singers(), (QStringList{"Ada  (0 queued)", "Ben  (0 queued)"}));
    QCOMPARE(state.songCount(), 3);

    const int adaFirst = zarn_core_enqueue_for_singer(core, beta, ada);
    const int benFirst = zarn_core_enqueue_for_singer(core, alpha, ben);
    zarn_core_enqueue_for_singer(core, gamma, ada);
    // Only Ben's entry gets a time, so the checks below cover both cases: his row carries it, and
    // Ada's row, without one, reports 0. The value is far below 2^53, so comparing it as a double
    // is exact.
    state.setQueuedAt(benFirst, 1700000000000);
    state.refreshRotation();
    // Durations are not measured yet: no length shows.
    QCOMPARE(window.texts("singerList"), (QStringList{"Ada|NEXT|2|" + kDash, "Ben||1|" + kDash}));
    QCOMPARE(window.texts("queueList"),
             (QStringList{"1|Ada|Beta|Unknown artist|", "2|Ben|Alpha|Band|", "3|Ada|Gamma|Trio|"}));
    QCOMPARE(state.queue(), (QStringList{"1. Ada - Beta", "2. Ben - Alpha / Band", "3. Ada - Gamma / Trio"}));
    QCOMPARE(state.singers(), (QStringList{"Ada  (2 queued)", "Ben  (1 queued)"}));
    const QVariantMap benRow = state.queueRows().at(1).toMap();
    QCOMPARE(benRow.value("id").toInt(), benFirst);
    QCOMPARE(benRow.value("actionQueueId").toInt(), benFirst);
    QCOMPARE(benRow.value("queueIndex").toInt(), 1);
    QCOMPARE(benRow.value("songId").toInt(), alpha);
    QCOMPARE(benRow.value("singerId").toInt(), ben);
    QCOMPARE(benRow.value("singerKey").toString(), QStringLiteral("ben"));
    QCOMPARE(benRow.value("path").toString(), QString::fromUtf8(zarn_core_queue_entry_path(core, 1)));
    QCOMPARE(benRow.value("queuedAt").toDouble(), 1700000000000.0);
    QCOMPARE(state.queueRows().at(0).toMap().value("queuedAt").toDouble(), 0.0);
    QCOMPARE(state.firstQueueId(ada), adaFirst);
    QCOMPARE(state.firstQueueId(ben), benFirst);

    state.select(0);
    state.refreshRotation();
    // The last field is the zero-based place in the whole queue, not in her own list: Gamma is her
    // second song but has index 2, because Ben's entry stands between. The third field tells
    // whether the song is the loaded one.
    QCOMPARE(window.texts("selectedList"), (QStringList{"1|Beta|false|0", "2|Gamma|false|2"}));

    // Ada's first song is loaded and played: she is live, her loaded
    // performance leads her list.
    QVERIFY(zarn_core_activate_queue_entry(core, adaFirst));
    QVERIFY(zarn_core_play(core));
    state.refresh();
    // Activating took the entry out of the queue, so her count falls from 2 to 1 although the song
    // is still hers.
    QCOMPARE(window.texts("singerList").first(), "Ada|LIVE|1|" + kDash);
    QCOMPARE(window.texts("queueList"), (QStringList{"1|Ben|Alpha|Band|", "2|Ada|Gamma|Trio|"}));
    QCOMPARE(window.texts("selectedList"), (QStringList{"1|Beta|true|-1", "2|Gamma|false|1"}));
    const QVariantMap loaded = state.selectedSingerQueueRows().first().toMap();
    // The loaded performance has no queue entry, so its row is identified by the negated song id.
    // Entry ids are positive, so the two kinds cannot clash.
    QCOMPARE(loaded.value("id").toInt(), -beta);
    QCOMPARE(loaded.value("songId").toInt(), beta);
    QCOMPARE(loaded.value("singerId").toInt(), ada);
    QCOMPARE(loaded.value("actionQueueId").toInt(), 0);  // activated away from the queue
    QCOMPARE(loaded.value("actionQueueIndex").toInt(), -1);
    QCOMPARE(loaded.value("artist").toString(), QStringLiteral("Unknown artist"));

    zarn_core_pause(core);
    state.refresh();
    // Pausing changes Ada's badge but does not give her the turn back: Ben stays next.
    QCOMPARE(window.texts("singerList"), (QStringList{"Ada|PAUSED|1|" + kDash, "Ben|NEXT|1|" + kDash}));

    // A finished performance no longer leads her list.
    state.markCompleted();
    state.refreshRotation();
    // Gamma moves up to number 1 in her list, but its queue index is still 1, as the queue itself
    // did not change.
    QCOMPARE(window.texts("selectedList"), (QStringList{"1|Gamma|false|1"}));

    // Renaming changes both lists.
    QVERIFY(zarn_core_rename_singer(core, ben, "Benoît"));
    state.refreshRotation();
    QCOMPARE(window.texts("queueList").first(), QStringLiteral("1|Benoît|Alpha|Band|"));
    QCOMPARE(window.texts("singerList").at(1), "Benoît|NEXT|1|" + kDash);

    // Away: the rotation passes Ben, but the next singer is still named.
    state.setState(ben, QStringLiteral("Away"));
    zarn_core_stop(core);
    state.refreshRotation();
    QCOMPARE(state.stateRows().at(1).toMap().value("state").toString(), QStringLiteral("Away"));
    QCOMPARE(window.texts("singerList").at(1), "Benoît|AWAY|1|" + kDash);

    QVERIFY(zarn_core_delete_singer(core, ben));
    state.refreshRotation();
    // Deleting Ben takes his queued song with him, so Ada's Gamma becomes the first queue row.
    QCOMPARE(window.texts("singerList").size(), 1);
    QCOMPARE(window.texts("queueList"), (QStringList{"1|Ada|Gamma|Trio|"}));
    QCOMPARE(window.warnings, QStringList{});
  }

  // With the lengths of the queued files measured, each singer shows the
  // length of their next song and waits for the songs ahead of them.
  void waitsFollowMeasuredLengths() {
    Window window;
    QVERIFY(window.window != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window.window));
    RowsProbe& state = *window.state;
    zarn_core* core = window.core();
    // Ada gets the longest song, Ben the shortest and Cy the middle one, so about 3, 1 and 2
    // seconds. Song order and queue order differ on purpose: a length looked up by song number
    // would land on the wrong singer.
    const int songs[] = {song(core, 0), song(core, 1), song(core, 2)};
    const int ada = zarn_core_add_singer(core, "Ada");
    const int ben = zarn_core_add_singer(core, "Ben");
    const int cy = zarn_core_add_singer(core, "Cy");
    zarn_core_enqueue_for_singer(core, songs[2], ada);
    zarn_core_enqueue_for_singer(core, songs[0], ben);
    zarn_core_enqueue_for_singer(core, songs[1], cy);
    state.refresh();
    QCOMPARE(window.texts("singerList"),
             (QStringList{"Ada|NEXT|1|" + kDash, "Ben||1|" + kDash, "Cy||1|" + kDash}));
    for (int n = 0; n < 3; ++n) state.setDuration(paths_.at(n), lengths_.at(n));
    // Lengths are stored by path, so the path in the row must equal the generated one to the
    // letter; otherwise the lookup would miss and the dash would stay.
    QCOMPARE(state.queueRows().at(0).toMap().value("path").toString(), paths_.at(2));
    state.refresh();
    QCOMPARE(window.texts("singerList"),
             (QStringList{"Ada|NEXT|1|" + minutesAndSeconds(lengths_.at(2)),
                          "Ben||1|" + minutesAndSeconds(lengths_.at(0)),
                          "Cy||1|" + minutesAndSeconds(lengths_.at(1))}));
    QHash<int, qint64> waits;
    for (const QVariant& row : state.singerRows())
      waits.insert(row.toMap().value("id").toInt(), row.toMap().value("nextWaitMilliseconds").toLongLong());
    // The wait is the sum of the songs ahead: nothing for Ada, about 3000 ms for Ben, and about
    // 3000 + 1000 = 4000 ms for Cy.
    QCOMPARE(waits.value(ada), 0);
    QCOMPARE(waits.value(ben), lengths_.at(2));
    QCOMPARE(waits.value(cy), lengths_.at(2) + lengths_.at(0));

    // Ben goes away: Cy waits only for Ada's song.
    state.setState(ben, QStringLiteral("Away"));
    state.refreshRotation();
    waits.clear();
    for (const QVariant& row : state.singerRows())
      waits.insert(row.toMap().value("id").toInt(), row.toMap().value("nextWaitMilliseconds").toLongLong());
    // A singer who is passed over has no wait, marked by -1, which differs from the 0 of a singer
    // whose turn it is.
    QCOMPARE(waits.value(ben), -1);
    QCOMPARE(waits.value(cy), lengths_.at(2));
    QCOMPARE(window.warnings, QStringList{});
  }

  // A refresh that finds nothing changed keeps every list (and its storage),
  // so no delegate is made again; a singer state reuses the queue rows.
  void unchangedRefreshCreatesNothing() {
    Window window;
    QVERIFY(window.window != nullptr);
    RowsProbe& state = *window.state;
    zarn_core* core = window.core();
    const int alpha = song(core, 0);
    const int ada = zarn_core_add_singer(core, "Ada");
    const int ben = zarn_core_add_singer(core, "Ben");
    zarn_core_enqueue_for_singer(core, alpha, ada);
    zarn_core_enqueue_for_singer(core, alpha, ben);
    QVERIFY(QTest::qWaitForWindowExposed(window.window));
    state.select(1);
    state.refresh();
    QCOMPARE(window.texts("singerList").size(), 2);
    QCOMPARE(window.texts("queueList").size(), 2);
    QCOMPARE(window.texts("selectedList").size(), 1);
    // Copied only after all three lists were read, since texts() forces their layout; delegates
    // made later by that first layout would otherwise count as a rebuild.
    const QHash<QString, int> before = window.probe.counts;
    QCOMPARE(before.value("singer"), 2);
    QCOMPARE(before.value("queue"), 2);
    // Holding these copies keeps the old storage alive. The sharing checks below therefore fail
    // for a list that was rebuilt with equal contents, which a comparison of values would let
    // pass.
    const QVariantList queueRows = state.queueRows();
    const QVariantList singerRows = state.stateRows();

    state.refresh();
    state.refreshRotation();
    window.texts("singerList");
    window.texts("queueList");
    window.texts("selectedList");
    QCOMPARE(window.probe.counts, before);
    QVERIFY(state.queueRows().isSharedWith(queueRows));
    QVERIFY(state.stateRows().isSharedWith(singerRows));

    state.setState(ada, QStringLiteral("Away"));
    state.refreshRotation();
    // A singer state changes badges but no queue row, so the queue list keeps its storage while
    // the singer rows must be new.
    QVERIFY(state.queueRows().isSharedWith(queueRows));
    QVERIFY(!state.stateRows().isSharedWith(singerRows));
    QCOMPARE(window.texts("singerList"), (QStringList{"Ada|AWAY|1|" + kDash, "Ben|NEXT|1|" + kDash}));
    QCOMPARE(window.probe.counts.value("queue"), before.value("queue"));
    QCOMPARE(window.warnings, QStringList{});
  }

  // Badges are listed in singer order. An empty playback means that nothing is loaded, which
  // differs from "stopped", where a song is loaded but not playing.
  void badges_data() {
    QTest::addColumn<QString>("playback");  // of Ada's loaded song
    QTest::addColumn<QString>("adaState");
    QTest::addColumn<QStringList>("badges");  // Ada, Ben, Cy
    // Ben is next after the live Ada; Cy is skipped.
    QTest::addRow("playing") << "playing" << "Ready" << QStringList{"LIVE", "NEXT", "SKIP"};
    QTest::addRow("paused") << "paused" << "Ready" << QStringList{"PAUSED", "NEXT", "SKIP"};
    // Stopped, the loaded singer takes the turn.
    QTest::addRow("stopped and next") << "stopped" << "Ready" << QStringList{"NEXT", "", "SKIP"};
    QTest::addRow("nothing loaded") << "" << "Ready" << QStringList{"NEXT", "", "SKIP"};
    QTest::addRow("away is passed over") << "" << "Away" << QStringList{"AWAY", "NEXT", "SKIP"};
  }

  void badges() {
    QFETCH(QString, playback);
    QFETCH(QString, adaState);
    QFETCH(QStringList, badges);
    RowsProbe state;
    zarn_core* core = state.core();
    const int alpha = song(core, 0);
    const int ada = zarn_core_add_singer(core, "Ada");
    const int ben = zarn_core_add_singer(core, "Ben");
    const int cy = zarn_core_add_singer(core, "Cy");
    const int adaEntry = zarn_core_enqueue_for_singer(core, alpha, ada);
    // A second song leaves Ada with something in the queue after her first entry is activated, so
    // her badge does not depend on an empty queue.
    zarn_core_enqueue_for_singer(core, alpha, ada);
    zarn_core_enqueue_for_singer(core, alpha, ben);
    zarn_core_enqueue_for_singer(core, alpha, cy);
    state.setState(cy, QStringLiteral("Skipped"));
    // "Ready" is not stored, because a missing entry already means it.
    if (adaState != QLatin1String("Ready")) state.setState(ada, adaState);
    if (!playback.isEmpty()) {
      QVERIFY(zarn_core_activate_queue_entry(core, adaEntry));
      if (playback != QLatin1String("stopped")) QVERIFY(zarn_core_play(core));
      // Paused is reached by way of playing, so the play call above runs for this case as well.
      if (playback == QLatin1String("paused")) zarn_core_pause(core);
    }
    state.refresh();
    QStringList shown;
    for (const QVariant& row : state.stateRows()) shown << row.toMap().value("badge").toString();
    QCOMPARE(shown, badges);
  }

  // One state through a run of edits, each ending with a refresh whose
  // caches are warm: the badges and the armed preview follow each input of
  // the rotation step (singer states, queue, singer order, live singer)
  // instead of a step remembered from an earlier refresh.
  void rotationStepFollowsEveryInput() {
    RowsProbe state;
    zarn_core* core = state.core();
    const int alpha = song(core, 0);
    const int ada = zarn_core_add_singer(core, "Ada");
    const int ben = zarn_core_add_singer(core, "Ben");
    const int cy = zarn_core_add_singer(core, "Cy");
    const int adaEntry = zarn_core_enqueue_for_singer(core, alpha, ada);
    zarn_core_enqueue_for_singer(core, alpha, ben);
    // The badges in core order, then the armed preview's singer.
    const auto shown = [&] {
      // Refreshing inside the helper makes each comparison one step of the run: an edit, a refresh
      // over the caches left by the step before, then the check.
      state.refresh();
      QStringList texts;
      for (const QVariant& row : state.stateRows())
        texts << row.toMap().value("name").toString() + ":" + row.toMap().value("badge").toString();
      texts << QString::number(state.armedSinger());
      return texts;
    };
    const QString adaId = QString::number(ada), benId = QString::number(ben), cyId = QString::number(cy);
    QCOMPARE(shown(), (QStringList{"Ada:NEXT", "Ben:", "Cy:", adaId}));
    // Asked again without an edit, so this answer comes after a refresh that found nothing new and
    // must equal the first.
    QCOMPARE(shown(), (QStringList{"Ada:NEXT", "Ben:", "Cy:", adaId}));
    state.setState(ada, QStringLiteral("Away"));
    QCOMPARE(shown(), (QStringList{"Ada:AWAY", "Ben:NEXT", "Cy:", benId}));
    state.clearState(ada);
    QCOMPARE(shown(), (QStringList{"Ada:NEXT", "Ben:", "Cy:", adaId}));
    QVERIFY(zarn_core_remove_queue_entry(core, adaEntry));
    // Ada still comes first in singer order, but with nothing queued she is passed over and the
    // turn goes to Ben.
    QCOMPARE(shown(), (QStringList{"Ada:", "Ben:NEXT", "Cy:", benId}));
    const int cyEntry = zarn_core_enqueue_for_singer(core, alpha, cy);
    // Cy needs two entries: one is activated further down, and the other keeps a song queued while
    // the first is loaded.
    zarn_core_enqueue_for_singer(core, alpha, cy);
    QCOMPARE(shown(), (QStringList{"Ada:", "Ben:NEXT", "Cy:", benId}));
    QVERIFY(zarn_core_move_singer_before(core, cy, ben));
    // The queue order is unchanged, with Ben's song still ahead of Cy's. The turn moves because it
    // follows the order of the singers.
    QCOMPARE(shown(), (QStringList{"Ada:", "Cy:NEXT", "Ben:", cyId}));
    // Loaded and stopped, Cy keeps the turn; live, the turn passes to Ben.
    QVERIFY(zarn_core_activate_queue_entry(core, cyEntry));
    QCOMPARE(shown().mid(0, 3), (QStringList{"Ada:", "Cy:NEXT", "Ben:"}));
    QVERIFY(zarn_core_play(core));
    QCOMPARE(shown().mid(0, 3), (QStringList{"Ada:", "Cy:LIVE", "Ben:NEXT"}));
    QCOMPARE(state.nextSinger(), ben);
  }

  // The media issue key keeps the two paths apart, so two pairs that run
  // together into the same text do not share an issue.
  void mediaIssueKeysKeepPathsApart() {
    RowsProbe state;
    zarn_core* core = state.core();
    const int alpha = song(core, 0);
    const int ada = zarn_core_add_singer(core, "Ada");
    zarn_core_enqueue_for_singer(core, alpha, ada);
    state.refresh();
    const QVariantMap row = state.queueRows().first().toMap();
    const QString path = row.value("path").toString();
    const QString cdg = row.value("cdgPath").toString();
    // Moves the last character of the media path behind the separator: "song0.mp3" becomes
    // "song0.mp", null, "3". Without the separator both keys would read the same, and the row
    // would wrongly show this issue.
    state.setIssue(path.left(path.size() - 1) + QChar(u'\0') + path.right(1) + cdg, QStringLiteral("Wrong pair"));
    state.refresh();
    QCOMPARE(state.queueRows().first().toMap().value("issue").toString(), QString());
    state.setIssue(path + QChar(u'\0') + cdg, QStringLiteral("Missing media"));
    state.refreshRotation();
    QCOMPARE(state.queueRows().first().toMap().value("issue").toString(), QStringLiteral("Missing media"));
  }

  // The singer panel writes the selection; the selected list follows at
  // once, and a write that changes nothing announces nothing.
  void selectionWrites() {
    Window window;
    QVERIFY(window.window != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window.window));
    RowsProbe& state = *window.state;
    zarn_core* core = window.core();
    const int alpha = song(core, 0);
    const int gamma = song(core, 2);
    const int ada = zarn_core_add_singer(core, "Ada");
    const int ben = zarn_core_add_singer(core, "Ben");
    zarn_core_add_singer(core, "Cy");
    zarn_core_enqueue_for_singer(core, alpha, ada);
    zarn_core_enqueue_for_singer(core, gamma, ben);
    zarn_core_enqueue_for_singer(core, alpha, ben);
    state.refresh();
    // The spies start after the first refresh, so signals from the setup are not in the counts
    // below.
    QSignalSpy selection(&state, &RowsProbe::singerSelectionChanged);
    QSignalSpy rows(&state, &RowsProbe::selectedSingerQueueRowsChanged);

    // Goes through the property system, the way a QML write does, and no refresh follows: the
    // setter itself must rebuild the selected rows.
    QVERIFY(state.setProperty("selectedSingerIndex", 1));
    QCOMPARE(state.selectedSingerIndex(), 1);
    QCOMPARE(window.texts("selectedList"), (QStringList{"1|Gamma|false|1", "2|Alpha|false|2"}));
    QCOMPARE(selection.count(), 1);
    QCOMPARE(rows.count(), 1);

    QVERIFY(state.setProperty("selectedSingerIndex", 1));
    QCOMPARE(selection.count(), 1);
    QCOMPARE(rows.count(), 1);

    // Cy has nothing queued: the list empties.
    state.setSelectedSingerIndex(2);
    QCOMPARE(window.texts("selectedList"), QStringList{});
    QCOMPARE(selection.count(), 2);

    // Beyond the singers (and below them) nobody is selected.
    state.setSelectedSingerIndex(5);
    QCOMPARE(state.selectedSingerIndex(), -1);
    QCOMPARE(selection.count(), 3);
    // Both 5 and -7 end up as -1. The second write therefore changes nothing and the count stays
    // at 3, which holds only if the index is brought into range before it is compared with the
    // current one.
    state.setSelectedSingerIndex(-7);
    QCOMPARE(selection.count(), 3);
    state.setSelectedSingerIndex(0);
    QCOMPARE(window.texts("selectedList"), (QStringList{"1|Alpha|false|0"}));
    QCOMPARE(window.warnings, QStringList{});
  }

  void selectionStaysInsideTheSingers() {
    RowsProbe state;
    zarn_core* core = state.core();
    zarn_core_add_singer(core, "Ada");
    const int ben = zarn_core_add_singer(core, "Ben");
    const int cy = zarn_core_add_singer(core, "Cy");
    state.select(2);
    state.refresh();
    QCOMPARE(state.selectedSingerIndex(), 2);
    QVERIFY(zarn_core_delete_singer(core, cy));
    state.refreshRotation();
    // When the selected last singer disappears, the selection falls back to the new last one, here
    // from index 2 to 1. Only with no singers left does it become -1.
    QCOMPARE(state.selectedSingerIndex(), 1);
    QVERIFY(zarn_core_delete_singer(core, ben));
    QVERIFY(zarn_core_delete_singer(core, zarn_core_singer_id(core, 0)));
    state.refresh();
    QCOMPARE(state.selectedSingerIndex(), -1);
    QCOMPARE(state.selectedSingerQueueRows(), QVariantList{});
  }

  // Another thread keeps replacing queue entries while the rows are built:
  // every row must still describe one entry, never one entry's id with
  // another's song.
  void rowsStayWholeWhileTheQueueChanges() {
    RowsProbe state;
    zarn_core* core = state.core();
    const int songs[] = {song(core, 0), song(core, 1), song(core, 2)};
    QHash<int, QString> pathOfSong;
    QHash<int, QString> titleOfSong;
    const int ada = zarn_core_add_singer(core, "Ada");
    for (int n = 0; n < 3; ++n) {
      const int entry = zarn_core_enqueue_for_singer(core, songs[n], ada);
      QVERIFY(entry > 0);
      pathOfSong.insert(songs[n], QString::fromUtf8(zarn_core_queue_entry_path(core, n)));
      titleOfSong.insert(songs[n], QString::fromUtf8(zarn_core_queue_entry_title(core, n)));
    }
    for (int n = 0; n < 60; ++n) zarn_core_enqueue_for_singer(core, songs[n % 3], ada);
    // Entry ids are handed out in order, so an id tells its song.
    QHash<int, int> songOfEntry;
    // Runs before the editor thread starts, so the map can be filled without the lock.
    for (int n = 0; n < zarn_core_queue_count(core); ++n)
      songOfEntry.insert(zarn_core_queue_entry_id(core, n), zarn_core_queue_entry_song_id(core, n));

    std::atomic_bool stop{false};
    std::atomic_int nextSong{0};
    QMutex known;
    std::thread editor([&] {
      while (!stop.load()) {
        // Each pass takes one entry out and puts one in, so the queue stays at about 63 entries
        // while its contents keep changing under the refresh.
        zarn_core_remove_queue_entry(core, zarn_core_queue_entry_id(core, 0));
        const int songId = songs[nextSong.fetch_add(1) % 3];
        QMutexLocker lock(&known);
        // The lock covers both the enqueue and the note of its id. A refresh may pick up the new
        // entry before it is noted, but the check below takes the same lock and so finds the id in
        // the map.
        songOfEntry.insert(zarn_core_enqueue_for_singer(core, songId, ada), songId);
      }
    });
    int torn = 0;
    for (int round = 0; round < 300 && torn == 0; ++round) {
      // Runs without the lock on purpose: holding it would keep the editor from adding entries
      // during the build, and the overlap under test would shrink.
      state.refreshRotation();
      QMutexLocker lock(&known);
      for (const QVariant& value : state.queueRows()) {
        const QVariantMap row = value.toMap();
        const int songId = row.value("songId").toInt();
        // An id missing from the map falls back to the row's own song, so it does not count as
        // torn by itself; path and title are still checked against that song.
        const int entrySong = songOfEntry.value(row.value("id").toInt(), songId);
        if (entrySong != songId || row.value("path").toString() != pathOfSong.value(songId) ||
            row.value("title").toString() != titleOfSong.value(songId))
          ++torn;
      }
    }
    stop = true;
    // The thread uses the core and local variables by reference, so it is joined before the
    // comparison, which may leave the function early on a failure.
    editor.join();
    QCOMPARE(torn, 0);
  }
};

QTEST_MAIN(RotationRowsTest)
#include "tst_rotation_rows.moc"
