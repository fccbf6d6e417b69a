// The rotation plan against a real core: who sings next, each singer's
// figures and waits, where a new singer joins, the three rotation settings,
// the gate of the background music, and the previews the plan reads.
#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

#include "operator_state_probe.h"
#include "rotation/clock_time.h"
#include "rotation/rotation_insert_mode.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

using namespace zarn::qtquick;

namespace {

// The text a plan row shows where a length or time is not known, for example a singer whose song
// has no measured length or who has not sung yet.
const QString kDash = QStringLiteral("\u2014");

// Gives the tests direct access to the operator state's own fields, so a plan can be computed
// without a refresh. Singers and songs go into the real core first, then buildRows copies them
// into the row lists, then plan reads those. A change to the queue, the order or a singer's state
// shows in the rows only after another buildRows.
class PlanProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;

  // The path is the only thing that differs between songs, and it must stay the same text as
  // pathOf(n) gives, because lengths are stored by path.
  int song(int n) {
    const QByteArray path = "/media/song" + QByteArray::number(n) + ".mp3";
    return zarn_core_add_song(core(), path.constData(), "Title", "Artist", "MP3");
  }
  int singer(const char* name) { return zarn_core_add_singer(core(), name); }
  // Returns the id of the queue entry, not of the song or singer. load takes this id, and the
  // preview rows are compared with it.
  int queue(int songId, int singerId) { return zarn_core_enqueue_for_singer(core(), songId, singerId); }
  // Takes effect at once for step, which rotationStep calls without building any rows. The rows
  // hold a copy of the state and need buildRows afterwards.
  void setState(int singerId, const QString& state) { singerStates_.insert(singerId, state); }
  RotationStepResult step() const { return computeRotationStep(); }

  // The rows as the refresh would build them from the core.
  void buildRows() {
    // Both lists are emptied before they are filled, so a test can call this again after a change
    // without doubling its rows.
    queueRows_.clear();
    for (int n = 0; n < zarn_core_queue_count(core()); ++n) {
      queueRows_.append(QVariantMap{{"id", zarn_core_queue_entry_id(core(), n)},
                                    {"singerId", zarn_core_queue_entry_singer_id(core(), n)},
                                    {"queueIndex", n},
                                    {"singer", QString::fromUtf8(zarn_core_queue_entry_singer_name(core(), n))},
                                    {"path", QString::fromUtf8(zarn_core_queue_entry_path(core(), n))}});
    }
    singerStateRows_.clear();
    for (int n = 0; n < zarn_core_singer_count(core()); ++n) {
      const int id = zarn_core_singer_id(core(), n);
      // A singer without an entry in singerStates_ counts as Ready, so tests set a state just for
      // the exceptions.
      singerStateRows_.append(QVariantMap{{"id", id},
                                          {"name", QString::fromUtf8(zarn_core_singer_name(core(), n))},
                                          {"state", singerStates_.value(id, QStringLiteral("Ready"))}});
    }
  }
  // Loads the singer's first queued song as the performance.
  void load(int entryId, bool play) {
    // On failure QVERIFY returns from this helper and not from the test that called it. The helper
    // has to return void for the macro to compile.
    QVERIFY(zarn_core_activate_queue_entry(core(), entryId));
    // Read back after the activation, since it is the activation that makes the entry's song the
    // core's current one.
    currentPath_ = QString::fromUtf8(zarn_core_current_path(core()));
    currentPerformanceCompleted_ = false;
    if (play) {
      QVERIFY(zarn_core_play(core()));
      playbackStatus_ = QStringLiteral("playing");
    } else {
      // The performance is loaded in the core but not started, which is the situation armedPreview
      // needs.
      playbackStatus_ = QStringLiteral("stopped");
    }
  }
  // Both values are in milliseconds. What is left of the live song follows from them: position
  // 90000 of 200000 leaves 110000.
  void setPosition(double position, double duration) {
    playbackPositionMilliseconds_ = position;
    playbackDurationMilliseconds_ = duration;
  }
  // The revision goes up together with the map. waitsWhileStopped builds a plan before and after
  // such a call and expects the new length in the second one.
  void setDuration(const QString& path, qint64 length) {
    mediaDurations_.insert(path, length);
    ++durationsRevision_;
  }
  void setHistory(const QVariantList& rows) { historyRows_ = rows; }
  void setCompleted(int singerId, int count) { completedSongCounts_.insert(singerId, count); }
  // Takes milliseconds since the epoch, unlike playedAt in the history rows, which is in seconds.
  void setEntered(int singerId, qint64 at) { enteredRotationTimes_.insert(singerId, at); }
  QVariantList plan() { return buildRotationPlan(); }
  int insertIndex() const { return rotationInsertIndex(); }
  void setFiller(bool enabled, const QString& mode, bool manualA, bool manualB, const QString& a, const QString& b) {
    fillerAutoTransitionEnabled_ = enabled;
    fillerMode_ = mode;
    fillerDeckAManualStart_ = manualA;
    fillerDeckBManualStart_ = manualB;
    fillerDeckAStatus_ = a;
    fillerDeckBStatus_ = b;
  }
  bool autoTransition(bool deckA) const { return canAutoTransitionFillerDeck(deckA); }
  // A pendingTop of 0 means that no queue entry has been readied; any other value is the id of
  // that entry.
  void arm(bool armed, int pendingTop) {
    currentPerformanceArmed_ = armed;
    pendingTopQueueId_ = pendingTop;
  }
  void select(int index) { selectedSingerIndex_ = index; }
  void setPlaybackStatusValue(const QString& status) { playbackStatus_ = status; }
  void setSelectedRows(const QVariantList& rows) { selectedSingerQueueRows_ = rows; }
};

QString pathOf(int n) { return QStringLiteral("/media/song%1.mp3").arg(n); }

// Looks a row up by singer id because the plan's order can differ from the core's: the live singer
// comes first in it. An id without a row gives an empty map, whose numbers read as 0.
QVariantMap rowOf(const QVariantList& rows, int singerId) {
  for (const QVariant& row : rows)
    if (row.toMap().value("id").toInt() == singerId) return row.toMap();
  return {};
}

}  // namespace

// Tests that need state construct their own PlanProbe, so singers, queue and rows do not carry
// over from one test or data row to the next. The prepared home is shared by all of them.
class RotationPlanTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  // Runs once before the other tests, so the home is in place before the first probe is
  // constructed. If it fails, QtTest does not run the rest.
  void initTestCase() { QVERIFY(home_.prepare()); }

  // The setup text is more than a label: rotationStep searches it for phrases such as "A live" and
  // "B away" to decide what to build. A new row has to use those phrases, or the function needs a
  // new branch.
  void rotationStep_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("next");  // index into A, B, C; -1 nobody
    QTest::addColumn<QList<int>>("skipped");
    QTest::addRow("A live, B next") << "A live" << 1 << QList<int>{};
    // A has a second song queued behind the live one, so with B away the turn comes round to A
    // again. The next row takes that second song away and nobody is left.
    QTest::addRow("B away: the live singer is considered last") << "A live, B away" << 0 << QList<int>{};
    QTest::addRow("A live without another song, B away") << "A live last, B away" << -1 << QList<int>{};
    QTest::addRow("skipped before the first ready") << "A skipped" << 1 << QList<int>{0};
    // C has nothing queued in any setup, so being skipped costs C no turn and the list of passed
    // singers stays empty.
    QTest::addRow("skipped without a song is not listed") << "C skipped" << 0 << QList<int>{};
    QTest::addRow("nobody has a song") << "empty" << -1 << QList<int>{};
  }

  void rotationStep() {
    QFETCH(QString, setup);
    QFETCH(int, next);
    QFETCH(QList<int>, skipped);
    PlanProbe state;
    const int ids[] = {state.singer("A"), state.singer("B"), state.singer("C")};
    const int song = state.song(1);
    if (setup != QLatin1String("empty")) {
      // Except in the empty setup, A gets two entries, or one for "A live last", and B gets one.
      // All of them may share one song because the step goes by entries and singers.
      const int first = state.queue(song, ids[0]);
      if (setup != QLatin1String("A live last, B away")) state.queue(song, ids[0]);
      state.queue(song, ids[1]);
      // Starts A's first entry once the others are queued, so the step sees a live singer with the
      // rest of the queue still waiting.
      if (setup.startsWith(QLatin1String("A live"))) state.load(first, true);
    }
    if (setup.contains(QLatin1String("B away"))) state.setState(ids[1], QStringLiteral("Away"));
    if (setup == QLatin1String("A skipped")) state.setState(ids[0], QStringLiteral("Skipped"));
    if (setup == QLatin1String("C skipped")) state.setState(ids[2], QStringLiteral("Skipped"));
    const RotationStepResult result = state.step();
    // The step reports nobody as singer id 0, which the data writes as -1 because 0 is already the
    // index of A there.
    QCOMPARE(result.nextSingerId, next < 0 ? 0 : ids[next]);
    QList<qint32> expected;
    for (const int index : skipped) expected.append(ids[index]);
    QCOMPARE(result.passedSkippedIds, expected);
  }

  // With nothing playing, the first eligible singer waits 0 and the next one waits for the length
  // of the song before. Singers who are away or have no song get -1, which keeps "no turn in
  // sight" apart from "right now".
  void waitsWhileStopped() {
    PlanProbe state;
    const int a = state.singer("A");
    const int b = state.singer("B");
    const int c = state.singer("C");
    const int d = state.singer("D");
    state.queue(state.song(1), a);
    state.queue(state.song(2), b);
    state.queue(state.song(3), d);
    state.setState(d, QStringLiteral("Away"));
    state.buildRows();
    QVariantList plan = state.plan();
    QCOMPARE(rowOf(plan, a).value("nextWaitMilliseconds").toLongLong(), 0);
    QCOMPARE(rowOf(plan, b).value("nextWaitMilliseconds").toLongLong(), 0);  // A's length unknown
    QCOMPARE(rowOf(plan, b).value("songLength").toString(), kDash);
    QCOMPARE(rowOf(plan, c).value("nextWaitMilliseconds").toLongLong(), -1);  // nothing queued
    QCOMPARE(rowOf(plan, d).value("nextWaitMilliseconds").toLongLong(), -1);  // away
    // 185000 ms is 3 minutes 5 seconds, so A shows 03:05 and B's wait grows from 0 to 185000. The
    // rows need no rebuilding, as lengths are looked up by path when the plan is built.
    state.setDuration(pathOf(1), 185000);
    plan = state.plan();
    QCOMPARE(rowOf(plan, b).value("nextWaitMilliseconds").toLongLong(), 185000);
    QCOMPARE(rowOf(plan, a).value("songLength").toString(), QStringLiteral("03:05"));
    QCOMPARE(rowOf(plan, c).value("coreIndex").toInt(), 2);
    QCOMPARE(rowOf(plan, a).value("lastPerformance").toString(), kDash);
    QCOMPARE(rowOf(plan, a).value("completedSongs").toInt(), 0);
    QVERIFY(rowOf(plan, a).value("timingNote").toString().startsWith("Estimate assumes continuous playback"));
    QCOMPARE(state.plan(), plan);  // equal state, equal list
  }

  // Waits add up from what is left of the live song: 200000 - 90000 = 110000 for A's second song,
  // plus its 150000 gives 260000 for B, plus B's 60000 gives 320000 for C. Song 4 has no length
  // set because nobody waits behind C.
  void waitsWhilePlaying() {
    PlanProbe state;
    const int a = state.singer("A");
    const int b = state.singer("B");
    const int c = state.singer("C");
    const int live = state.queue(state.song(1), a);
    state.queue(state.song(2), a);
    state.queue(state.song(3), b);
    state.queue(state.song(4), c);
    state.load(live, true);
    state.setPosition(90000, 200000);
    state.setDuration(pathOf(2), 150000);
    state.setDuration(pathOf(3), 60000);
    // The core moved A's turn; B is the next in order after A here.
    QVERIFY(zarn_core_move_singer_before(state.core(), a, 0));
    state.buildRows();
    const QVariantList plan = state.plan();
    // The live singer heads the plan although the move has put A last in the core, which coreIndex
    // 2 still tells. The length 03:20 comes from the playback duration of 200000 ms, as no length
    // was stored for song 1.
    QCOMPARE(plan.first().toMap().value("id").toInt(), a);
    QCOMPARE(plan.first().toMap().value("songLength").toString(), QStringLiteral("03:20"));
    QCOMPARE(plan.first().toMap().value("coreIndex").toInt(), 2);
    QCOMPARE(rowOf(plan, a).value("nextWaitMilliseconds").toLongLong(), 110000);
    QCOMPARE(rowOf(plan, b).value("nextWaitMilliseconds").toLongLong(), 110000 + 150000);
    QCOMPARE(rowOf(plan, c).value("nextWaitMilliseconds").toLongLong(), 110000 + 150000 + 60000);
  }

  // 1700000000 is 22:13:20 in UTC and 3600 seconds later is 23:13:20, so the later of A's two rows
  // gives the last performance. The still later row belongs to singer 99 and must not count for A.
  void figures() {
    qputenv("TZ", "UTC");
    // The C library picks up a changed TZ reliably only after tzset, so the two calls belong
    // together.
    tzset();
    PlanProbe state;
    const int a = state.singer("A");
    state.setHistory({QVariantMap{{"singerId", a}, {"playedAt", 1700000000.4}},
                      QVariantMap{{"singerId", a}, {"playedAt", 1700003600.0}},
                      QVariantMap{{"singerId", 99}, {"playedAt", 1800000000.0}}});
    // The figure 4 differs on purpose from the two history rows, which shows that completedSongs
    // is taken from the stored count.
    state.setCompleted(a, 4);
    state.setEntered(a, 1700000000000);
    state.buildRows();
    const QVariantMap row = state.plan().first().toMap();
    QCOMPARE(row.value("lastPerformance").toString(), QStringLiteral("23:13"));
    QCOMPARE(row.value("enteredRotation").toString(), QStringLiteral("22:13"));
    QCOMPARE(row.value("completedSongs").toInt(), 4);
    QCOMPARE(row.value("name").toString(), QStringLiteral("A"));  // the state row's keys stay
  }

  // Lengths are rounded to the nearest second before they are split: 59500 ms becomes 60 seconds
  // and carries into 01:00. 499 ms gives 00:00 and not the dash, which stands for exactly 0 here.
  // Minutes run past 59, so 6000 seconds is 100:00.
  void songLengths_data() {
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("59.5 s rounds up") << qint64(59500) << "01:00";
    QTest::addRow("499 ms") << qint64(499) << "00:00";
    QTest::addRow("unknown") << qint64(0) << QStringLiteral("\u2014");
    QTest::addRow("over an hour") << qint64(6000000) << "100:00";
  }

  void songLengths() {
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(formatSongLength(milliseconds), text);
  }

  // Montreal is at different offsets for the November and the summer time tested below, and
  // Kolkata is off by a half hour, so a fixed or whole-hour offset would fail.
  void clockTimes_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addRow("Montreal") << QByteArray("America/Montreal");
    QTest::addRow("Kolkata") << QByteArray("Asia/Kolkata");
  }

  // Compares with the system's date program, which inherits TZ from this process and so works in
  // the same zone. 86399 is one second before midnight UTC and shows that seconds are dropped, not
  // rounded up.
  void clockTimes() {
    QFETCH(QByteArray, zone);
    const QByteArray old = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    for (const qint64 seconds : {qint64(1700000000), qint64(1719800000), qint64(86399)}) {
      QProcess date;
      date.start(QStringLiteral("date"), {QStringLiteral("-d"), QStringLiteral("@%1").arg(seconds),
                                          QStringLiteral("+%H:%M")});
      QVERIFY(date.waitForFinished());
      QCOMPARE(formatClockTime(seconds * 1000), QString::fromUtf8(date.readAllStandardOutput()).trimmed());
    }
    // Zero and negative times mean that no time is known, so they give the dash and not a clock
    // time in 1970 or before.
    QCOMPARE(formatClockTime(0), QStringLiteral("\u2014"));
    QCOMPARE(formatClockTime(-5), QStringLiteral("\u2014"));
    qputenv("TZ", old);
    tzset();
  }

  // The list holds the songs sung by each singer in rotation order, and the position is the index
  // the new singer takes. Half rounds up: 3 singers give 2 and 5 give 3.
  void insertPositions_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QList<int>>("sung");
    QTest::addColumn<int>("position");
    QTest::addRow("half, nobody") << "half" << QList<int>{} << 0;
    QTest::addRow("half, 1") << "half" << QList<int>{0} << 1;
    QTest::addRow("half, 2") << "half" << QList<int>{0, 0} << 1;
    QTest::addRow("half, 3") << "half" << QList<int>{0, 0, 0} << 2;
    QTest::addRow("half, 4") << "half" << QList<int>{0, 0, 0, 0} << 2;
    QTest::addRow("half, 5") << "half" << QList<int>{0, 0, 0, 0, 0} << 3;
    QTest::addRow("last") << "alwaysLast" << QList<int>{0, 0, 0} << 3;
    // The least count is 0, first found at index 1, so the new singer goes right behind it at 2.
    // In {2, 2, 1} the least is at index 2, which gives 3.
    QTest::addRow("fair after the second singer") << "fair" << QList<int>{1, 0, 0, 2} << 2;
    QTest::addRow("fair before anybody sang is half") << "fair" << QList<int>{0, 0, 0, 0, 0} << 3;
    QTest::addRow("fair, one least") << "fair" << QList<int>{2, 2, 1} << 3;
    QTest::addRow("fair, nobody") << "fair" << QList<int>{} << 0;
  }

  void insertPositions() {
    QFETCH(QString, mode);
    QFETCH(QList<int>, sung);
    QFETCH(int, position);
    QCOMPARE(rotationInsertPosition(mode, sung), position);
  }

  // The counts come from the number of history rows per singer: one for the first and two for the
  // fourth make {1, 0, 0, 2}, the same list as in the fair row above. All four share the name "S",
  // so they can be told apart by id alone.
  void insertIndexFromHistory() {
    PlanProbe state;
    QCOMPARE(state.insertIndex(), 0);
    int ids[4];
    for (int& id : ids) id = state.singer("S");
    state.setHistory({QVariantMap{{"singerId", ids[0]}}, QVariantMap{{"singerId", ids[3]}},
                      QVariantMap{{"singerId", ids[3]}}});
    QCOMPARE(state.insertIndex(), 2);  // half of four
    state.setSingerRotationInsertMode(QStringLiteral("fair"));
    QCOMPARE(state.insertIndex(), 2);  // right after the second singer
    state.setSingerRotationInsertMode(QStringLiteral("alwaysLast"));
    QCOMPARE(state.insertIndex(), 4);
  }

  // An empty status means that the write must leave the status text alone. Names are trimmed but
  // case matters, so "Fair" is unknown and falls back to half.
  void settings_data() {
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("status");
    QTest::addRow("fair") << "fair" << "fair" << "New singers use fair rotation placement";
    QTest::addRow("last, trimmed") << " alwaysLast " << "alwaysLast" << "New singers are added last";
    QTest::addRow("Fair is not fair") << "Fair" << "half" << "";
    QTest::addRow("empty") << "" << "half" << "";
  }

  void settings() {
    QFETCH(QString, write);
    QFETCH(QString, stored);
    QFETCH(QString, status);
    PlanProbe state;
    state.setStatusText(QStringLiteral("before"));
    state.setSingerRotationInsertMode(write);
    QCOMPARE(state.singerRotationInsertMode(), stored);
    QCOMPARE(state.status(), status.isEmpty() ? QStringLiteral("before") : status);
    // Goes to fair first so that the unknown "x" really changes the mode back to half. Without a
    // change no text would appear, as the rows with an empty status show.
    state.setSingerRotationInsertMode(QStringLiteral("fair"));
    state.setSingerRotationInsertMode(QStringLiteral("x"));
    QCOMPARE(state.status(), QStringLiteral("New singers are added at 50% rotation"));
  }

  // The count mode is held within 0 to 2: 7 becomes 2 and -3 becomes 0. Writing the value that the
  // move setting already has keeps the status text, so "kept" survives the second call with true.
  void otherSettings() {
    PlanProbe state;
    state.setSingerSongCountMode(7);
    QCOMPARE(state.singerSongCountMode(), 2);
    state.setSingerSongCountMode(-3);
    QCOMPARE(state.singerSongCountMode(), 0);
    state.setMoveSingerToBottomWhenLive(true);
    QCOMPARE(state.status(), QStringLiteral("Completed singers move when playback starts"));
    state.setStatusText(QStringLiteral("kept"));
    state.setMoveSingerToBottomWhenLive(true);
    QCOMPARE(state.status(), QStringLiteral("kept"));
    state.setMoveSingerToBottomWhenLive(false);
    QCOMPARE(state.status(), QStringLiteral("Completed singers move when playback ends"));
  }

  void fillerGate_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("manualA");
    QTest::addColumn<QString>("deckB");
    QTest::addColumn<bool>("deckAMayMove");
    QTest::addRow("between") << true << "between" << false << "playing" << true;
    QTest::addRow("continuous") << true << "continuous" << false << "idle" << true;
    QTest::addRow("off") << true << "off" << false << "idle" << false;
    QTest::addRow("disabled") << false << "between" << false << "idle" << false;
    // A deck started by hand is held back from automatic moves while the other deck can be heard,
    // and fadingIn counts as heard. With the other deck paused, as in the next row, the hand start
    // no longer blocks it.
    QTest::addRow("manual play with the other deck audible") << true << "between" << true << "fadingIn" << false;
    QTest::addRow("manual play, other deck silent") << true << "between" << true << "paused" << true;
  }

  void fillerGate() {
    QFETCH(bool, enabled);
    QFETCH(QString, mode);
    QFETCH(bool, manualA);
    QFETCH(QString, deckB);
    QFETCH(bool, deckAMayMove);
    PlanProbe state;
    state.setFiller(enabled, mode, manualA, false, QStringLiteral("playing"), deckB);
    QCOMPARE(state.autoTransition(true), deckAMayMove);
  }

  // Walks through the order in which the preview is chosen: a readied entry first, then the loaded
  // performance, then the first song of the next eligible singer, and an empty row if nobody is
  // left.
  void armedPreview() {
    PlanProbe state;
    const int a = state.singer("A");
    const int b = state.singer("B");
    const int loaded = state.queue(state.song(1), a);
    const int queuedA = state.queue(state.song(2), a);
    const int queuedB = state.queue(state.song(3), b);
    state.load(loaded, false);
    state.buildRows();
    state.setDuration(pathOf(3), 4000);
    // Armed loaded performance of a Ready singer.
    state.arm(true, 0);
    QVERIFY(state.armedPreviewRow().value("loaded").toBool());
    // A readied queue entry wins over the loaded performance.
    state.arm(true, queuedA);
    QCOMPARE(state.armedPreviewRow().value("id").toInt(), queuedA);
    // Away while stopped: the next eligible singer's first song.
    state.arm(true, 0);
    // No buildRows follows, so the preview has to take the new state from singerStates_ and not
    // from the older rows. A's other queued song is passed over as well, since A is away.
    state.setState(a, QStringLiteral("Away"));
    QCOMPARE(state.armedPreviewRow().value("id").toInt(), queuedB);
    QCOMPARE(state.armedPreviewRow().value("durationMilliseconds").toLongLong(), 4000);
    state.setState(b, QStringLiteral("Away"));
    QCOMPARE(state.armedPreviewRow(), QVariantMap{});
    // Plan marks the singer Play would start.
    state.setState(b, QStringLiteral("Ready"));
    // Needed because the plan reads the state from the rows, and both singers' states have changed
    // since these were last built.
    state.buildRows();
    QVERIFY(rowOf(state.plan(), b).value("readyForStart").toBool());
    QVERIFY(!rowOf(state.plan(), a).value("readyForStart").toBool());
  }

  void selectedSingerReady() {
    PlanProbe state;
    const int a = state.singer("A");
    const int b = state.singer("B");
    const int live = state.queue(state.song(1), a);
    state.queue(state.song(2), b);
    state.load(live, true);
    state.buildRows();
    state.select(1);
    // No preview row: never ready.
    QVERIFY(!state.selectedSingerReadyForPlayback());
    state.setSelectedRows({QVariantMap{{"queueIndex", 0}, {"singer", "B"}, {"playing", false}}});
    QCOMPARE(state.selectedSingerPreviewSinger(), QStringLiteral("B"));
    // While playing only the singing singer is ready, whoever is next.
    QVERIFY(!state.selectedSingerReadyForPlayback());
    // The preview row set above still names B; the answer changes because the selected index now
    // points at A, who is singing.
    state.select(0);
    QVERIFY(state.selectedSingerReadyForPlayback());
    // Stopped: the next ready singer is.
    zarn_core_stop(state.core());
    // Stopping the core does not touch the probe's own status field here, so the test sets it as
    // well to keep the two in step.
    state.setPlaybackStatusValue(QStringLiteral("stopped"));
    state.select(1);
    QVERIFY(!state.selectedSingerReadyForPlayback());  // A is still first with a live turn
  }
};

QTEST_MAIN(RotationPlanTest)
#include "tst_rotation_plan.moc"
