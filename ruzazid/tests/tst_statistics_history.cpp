// The statistics summary, its snapshots and its rebuild on the work queue,
// and the small texts the session activity list reads off history entries.
// Snapshot ids and times are read back by Python's uuid and datetime.
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSettings>
#include <QtTest>

#include <cmath>
#include <limits>

#include "outside_tools.h"
#include "state/list_orderings.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "statistics/history_entry_texts.h"
#include "statistics/statistics_snapshot.h"
#include "statistics/statistics_summary.h"
#include "zarn/history.h"

using namespace zarn::qtquick;

namespace {

// Tests the way from history entries to a statistics summary, first as plain functions on entries
// and then inside the operator state. There a rebuild is queued together with a key for the
// history it was computed from, and its result is taken over only if that key still fits when it
// completes. StatisticsProbe opens the protected parts of the state, so a test can start a
// rebuild, hand in a result of its own or read the stored snapshots. Tests with a state wait for
// its first rebuild to end before they touch the history.
class StatisticsProbe : public ZarnQtQuickOperatorState {
 public:
  using ZarnQtQuickOperatorState::ZarnQtQuickOperatorState;
  using ZarnQtQuickOperatorState::StatisticsHistoryKey;
  void rebuild() { rebuildStatisticsRows(); }
  bool pending() const { return statisticsRebuildPending_; }
  const QJsonObject& summary() const { return statisticsSummary_; }
  StatisticsHistoryKey key() { return statisticsHistoryKey(); }
  void finish(const StatisticsHistoryKey& key, const QVariantMap& result) {
    // Puts the state where a queued rebuild would have left it, so a made-up result can be
    // delivered without going through the work queue.
    statisticsRebuildPending_ = true;
    finishStatisticsRebuild(key, result);
  }
  QJsonObject snapshot(bool forSaving) { return currentStatisticsSnapshot(forSaving); }
  void refresh() { refreshPublishedState(); }
  const QVariantList& snapshots() const { return statisticsSnapshots_; }
  void setPersistence(bool enabled, int limit) {
    statisticsPersistenceEnabled_ = enabled;
    statisticsSnapshotLimit_ = limit;
  }
  void setSaveFlags(bool singers, bool songs, bool artists) {
    statisticsSaveSingers_ = singers;
    statisticsSaveSongs_ = songs;
    statisticsSaveArtists_ = artists;
  }
};

// A performance of a song the library does not hold.
bool perform(zarn_core* core, const QString& singer, const QString& artist, const QString& title,
             double playedAt) {
  // Kept in a variable for the call below; the temporaries made in the argument list live until
  // that call has returned.
  const QByteArray path = QStringLiteral("/srv/karaoke/%1 - %2.mp3").arg(artist, title).toUtf8();
  return zarn_core_restore_history_file(core, path.constData(), title.toUtf8().constData(),
                                        artist.toUtf8().constData(), 0, singer.toUtf8().constData(),
                                        playedAt) != 0;
}

// A row without a name adds an empty string, so the list has as many items as there are rows.
QStringList names(const QJsonArray& rows) {
  QStringList list;
  for (const QJsonValue& row : rows) list.append(row.toObject().value("name").toString());
  return list;
}

QJsonObject entry(const QVariantMap& values) { return QJsonObject::fromVariantMap(values); }

}  // namespace

class StatisticsHistoryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Each state is a night of its own: none restores the one before.
    QSettings().setValue(QStringLiteral("recovery/automaticallyLoadLastSession"), false);
    QSettings().setValue(QStringLiteral("recovery/saveSessionOnQuit"), false);
  }

  // The entry may hold its duration under several keys, and the first positive number in the fixed
  // key order is used. Milliseconds are rounded to whole seconds and split into minutes and
  // seconds: 61500 is 61.5 s, rounds to 62 and reads "1:02". There is no hour field, so 3725 s
  // reads "62:05".
  void durationText_data() {
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QString>("text");
    QTest::addRow("first positive key wins") << QVariantMap{{"durationMs", 0}, {"performedMilliseconds", 125000}}
                                             << "2:05";
    QTest::addRow("half a second rounds up") << QVariantMap{{"durationMilliseconds", 61500}} << "1:02";
    QTest::addRow("just under half rounds down") << QVariantMap{{"durationMilliseconds", 61499}} << "1:01";
    QTest::addRow("minutes run on") << QVariantMap{{"playbackDurationMilliseconds", 3725000}} << "62:05";
    QTest::addRow("earlier key before later") << QVariantMap{{"durationMilliseconds", 1000}, {"durationMs", 9000}}
                                              << "0:01";
    // A duration stored as text is not converted; otherwise this row would read "1:30".
    QTest::addRow("a text is no number") << QVariantMap{{"durationMilliseconds", "90000"}} << "";
    QTest::addRow("negative skipped") << QVariantMap{{"durationMilliseconds", -5000}, {"durationMs", 4000}}
                                      << "0:04";
    QTest::addRow("none") << QVariantMap{{"title", "x"}} << "";
    // Far outside the range of any integer type, so the text stays empty instead of showing the
    // result of an overflowed conversion.
    QTest::addRow("far beyond any show") << QVariantMap{{"durationMs", 1e300}} << "";
  }
  void durationText() {
    QFETCH(QVariantMap, entry);
    QFETCH(QString, text);
    QCOMPARE(historyDurationText(QJsonObject::fromVariantMap(entry)), text);
  }

  // A missing title, or one that is not a text, becomes "Untitled", while a missing artist is left
  // out together with the dash.
  void songLabelsAndEarlyStops() {
    QCOMPARE(historySongLabel(entry({{"title", "Song"}, {"artist", "Band"}})), QStringLiteral("Band - Song"));
    QCOMPARE(historySongLabel(entry({{"title", "Song"}})), QStringLiteral("Song"));
    QCOMPARE(historySongLabel(entry({{"artist", "Band"}})), QStringLiteral("Band - Untitled"));
    QCOMPARE(historySongLabel(entry({{"title", 42}})), QStringLiteral("Untitled"));

    // The status is compared as a whole word in any case, so "stopped early" does not count. The
    // aborted field must be a JSON boolean; the text "true" is ignored.
    const QList<std::pair<QVariantMap, bool>> stops{
        {{{"aborted", true}}, true},         {{{"status", "Stopped"}}, true},
        {{{"status", "CANCELLED"}}, true},   {{{"status", "aborted"}}, true},
        {{{"status", "completed"}}, false},  {{{"aborted", "true"}}, false},
        {{{"aborted", false}, {"status", "stopped early"}}, false}, {{}, false}};
    for (const auto& [values, stopped] : stops) {
      QVERIFY2(historyEntryStoppedEarly(entry(values)) == stopped,
               QJsonDocument(entry(values)).toJson(QJsonDocument::Compact).constData());
    }
  }

  void activityRowsAndSearchTexts() {
    // An action of nothing but blanks adds no row at all, whatever the other fields hold.
    QVariantList rows;
    appendActivityRow(rows, QDateTime(), "Queued", "Ann", "Song", "Band", "3:00", "   ");
    QVERIFY(rows.isEmpty());
    appendActivityRow(rows, QDateTime(), "Queued", "Ann", "Song", "Band", "3:00", "Added");
    const QDateTime when(QDate(2026, 5, 6), QTime(21, 30), Qt::LocalTime);
    appendActivityRow(rows, when, "Played", "Bo", "Other", "", "", "Sang");
    QCOMPARE(rows.size(), 2);
    // An invalid time is shown as a dash; a valid one follows the short format of the current
    // locale.
    QCOMPARE(rows.at(0).toMap(), (QVariantMap{{"when", QStringLiteral("\u2014")},
                                              {"event", "Queued"},
                                              {"singer", "Ann"},
                                              {"title", "Song"},
                                              {"artist", "Band"},
                                              {"duration", "3:00"},
                                              {"action", "Added"}}));
    QCOMPARE(rows.at(1).toMap().value("when").toString(), QLocale().toString(when, QLocale::ShortFormat));

    QStringList texts{"before"};
    appendEntrySearchTexts(texts, entry({{"artist", "Band"}, {"singer", "Ann"}}));
    // The texts are appended in the order singer, title, artist, and what the list held before is
    // kept. The missing title leaves an empty string in its place.
    QCOMPARE(texts, (QStringList{"before", "Ann", "", "Band"}));

    QList<QJsonObject> entries{entry({{"playedAt", 30}, {"title", "b"}}), entry({{"playedAt", 0}, {"title", "none"}}),
                               entry({{"playedAt", 10}, {"title", "a"}})};
    // An entry whose time is 0 has no known time and sorts behind all the others: 10, 30, then 0.
    std::sort(entries.begin(), entries.end(), playedEarlier);
    QCOMPARE(entries.at(0).value("title").toString(), QStringLiteral("a"));
    QCOMPARE(entries.at(1).value("title").toString(), QStringLiteral("b"));
    QCOMPARE(entries.at(2).value("title").toString(), QStringLiteral("none"));
  }

  // Singers are trimmed and counted without regard to case, so " Ann " and "ANN" are one, while
  // artists and songs keep their case. A blank singer or artist falls under "Unknown".
  void summaryCounts() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const StatisticsEntryList entries{{" Ann ", "Band", "Song", 200},
                                      {"ANN", "Band", "Song", 100},
                                      {"  ", "", "Solo", 0},
                                      {"Cy", "Unknown", "Solo", -4},
                                      {"Di", "band", "Song", nan},
                                      {"Di", "unknown", "Other", 300}};
    const QJsonObject summary = buildStatisticsSummary(entries);
    QCOMPARE(summary.value("historyCount").toInteger(), 6);
    // ann, unknown, cy, di
    QCOMPARE(summary.value("uniqueSingers").toInteger(), 4);
    // "Band - Song", "Solo", "band - Song", "unknown - Other"
    QCOMPARE(summary.value("uniqueSongs").toInteger(), 4);
    // "Band", "band", "unknown"; "Unknown" is not counted
    QCOMPARE(summary.value("uniqueArtists").toInteger(), 3);
    // 0, -4 and NaN are not taken as times, which leaves 200, 100 and 300 to give the first and
    // last.
    QCOMPARE(summary.value("firstPlayedAt").toDouble(), 100.0);
    QCOMPARE(summary.value("lastPlayedAt").toDouble(), 300.0);
    const QJsonArray singers = summary.value("topSingers").toArray();
    // The name shown is the first spelling, trimmed, and the key is its lower-case form. Di also
    // has two performances; the tie goes to "ann" before "di".
    QCOMPARE(singers.at(0).toObject(),
             (QJsonObject{{"name", "Ann"}, {"count", 2}, {"singerKey", "ann"}}));
    QVERIFY(names(singers).contains("Unknown"));
    QCOMPARE(names(summary.value("topArtists").toArray()).first(), QStringLiteral("Band"));
    // "Unknown" is listed among the top artists although it is left out of uniqueArtists.
    QVERIFY(names(summary.value("topArtists").toArray()).contains("Unknown"));
    // "Band - Song" and "Solo" both count two, since a blank or "Unknown" artist leaves the bare
    // title. The tie is settled by name.
    QCOMPARE(names(summary.value("topSongs").toArray()).first(), QStringLiteral("Band - Song"));

    const QJsonObject empty = buildStatisticsSummary({});
    // The default of -1 tells a key that is missing from one that holds zero.
    for (const char* key : {"historyCount", "uniqueSingers", "uniqueSongs", "uniqueArtists"})
      QCOMPARE(empty.value(key).toInteger(-1), 0);
    QCOMPARE(empty.value("firstPlayedAt").toDouble(-1), 0.0);
    QVERIFY(empty.value("topSongs").isArray() && empty.value("topSongs").toArray().isEmpty());
  }

  // Higher counts first, ties by the key ignoring case, ten at most.
  void topLists() {
    QHash<QString, int> counts{{"Zed", 5}, {"Bob", 3}, {"alice", 3}};
    // Bob and alice tie at 3. Compared with case, "Bob" would come first, as capitals sort before
    // small letters.
    QCOMPARE(names(buildStatisticsTopList(counts)), (QStringList{"Zed", "alice", "Bob"}));
    QHash<QString, int> many;
    // Nine keys with counts from 10 to 18 fill the first nine places. Three names with a count of
    // 1 compete for the tenth, and "alpha" wins when case is ignored.
    for (int i = 0; i < 9; ++i) many.insert(QStringLiteral("k%1").arg(i), 10 + i);
    many.insert("Beta", 1);
    many.insert("alpha", 1);
    many.insert("gamma", 1);
    const QStringList top = names(buildStatisticsTopList(many));
    QCOMPARE(top.size(), 10);
    QCOMPARE(top.first(), QStringLiteral("k8"));
    QCOMPARE(top.last(), QStringLiteral("alpha"));
  }

  // The id and the time as Python reads them; a saved snapshot leaves out
  // the lists the operator keeps private.
  void snapshots() {
    if (!zarn::testing::haveTool(zarn::testing::kPython)) QSKIP("python3 is not installed");
    const QJsonObject summary = buildStatisticsSummary({{"Ann", "Band", "Song", 100}, {"Bo", "Other", "Tune", 200}});
    QJsonObject stale = summary;
    // An id already in the summary must be replaced: "old" would not pass as a UUID in the script
    // below.
    stale.insert("id", "old");
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // The flags stand for singers, songs and artists in that order, so only the song list is
    // emptied. The call after it has all flags off but is not for saving, and keeps its lists.
    const QJsonObject saved = finishStatisticsSnapshot(stale, true, {true, false, true});
    const QJsonObject shown = finishStatisticsSnapshot(summary, false, {false, false, false});
    QVERIFY(saved.value("topSongs").toArray().isEmpty());
    QCOMPARE(saved.value("topSingers").toArray().size(), 2);
    QCOMPARE(saved.value("topArtists").toArray().size(), 2);
    QCOMPARE(shown.value("topSongs").toArray().size(), 2);
    QVERIFY(saved.value("id") != shown.value("id"));

    // Takes ids and times in pairs. An id must be a version 4 UUID in its usual written form. A
    // time must be in UTC and 24 characters long with the dot at index 19, as in
    // 2026-05-06T21:30:00.123Z. It then prints the time in milliseconds.
    const QString script = QStringLiteral(
        "import sys, uuid, datetime\n"
        "for i, t in zip(sys.argv[1::2], sys.argv[2::2]):\n"
        "    u = uuid.UUID(i)\n"
        "    assert str(u) == i and u.version == 4, i\n"
        "    d = datetime.datetime.fromisoformat(t)\n"
        "    assert d.utcoffset() == datetime.timedelta(0), t\n"
        "    assert len(t) == 24 and t[19] == '.', t\n"
        "    print(int(d.timestamp() * 1000))\n");
    QByteArray output;
    QVERIFY(zarn::testing::runTool(zarn::testing::kPython,
                                   {"-c", script, saved.value("id").toString(), saved.value("createdAt").toString(),
                                    shown.value("id").toString(), shown.value("createdAt").toString()},
                                   &output));
    const QList<QByteArray> times = output.trimmed().split('\n');
    QCOMPARE(times.size(), 2);
    for (const QByteArray& time : times) {
      const qint64 ms = time.toLongLong();
      // One millisecond is allowed below, because Python cuts a floating-point product down to an
      // integer and can lose one.
      QVERIFY(ms >= before.toMSecsSinceEpoch() - 1 && ms <= QDateTime::currentMSecsSinceEpoch());
    }
  }

  // The rebuild runs on the work queue and is kept only for the history it
  // was computed from; a performance finished meanwhile drops it and the
  // next refresh computes again.
  void rebuildFollowsTheHistory() {
    StatisticsProbe state;
    // The state queues a rebuild for its empty history when it is built; that one has to finish
    // before the test starts its own.
    QTRY_VERIFY(!state.pending());
    QVERIFY(perform(state.core(), "Ann", "Band", "Song", 1000));
    QVERIFY(perform(state.core(), "Bo", "Band", "Other", 2000));
    state.rebuild();
    QVERIFY(state.pending());
    // The play count already follows the history, while the song rows still come from the old,
    // empty summary.
    QCOMPARE(state.statisticsPlayCount(), 2);
    QVERIFY(state.statisticsTopSongRows().isEmpty());
    // Added while the rebuild is still pending, so its key no longer fits the history when the
    // result arrives.
    QVERIFY(perform(state.core(), "Ann", "Solo", "Third", 3000));
    // A dropped result clears the pending flag as well, so this wait ends even though the summary
    // stays as it was.
    QTRY_VERIFY(!state.pending());
    // Still the summary of the empty history the state started with.
    QCOMPARE(state.summary().value("historyCount").toInteger(-1), 0);
    state.rebuild();
    QTRY_COMPARE(state.summary().value("historyCount").toInteger(), 3);
    QTRY_VERIFY(!state.pending());
    // The summary already fits the history, so nothing is queued.
    state.rebuild();
    QVERIFY(!state.pending());
    QCOMPARE(state.statisticsPlayCount(), 3);
    QCOMPARE(state.statisticsUniqueSingerCount(), 2);
    QCOMPARE(state.statisticsUniqueArtistCount(), 2);
    QCOMPARE(state.statisticsTopSingerRows().first().toMap().value("name").toString(), QStringLiteral("Ann"));
    QCOMPARE(state.statisticsTopSongRows().size(), 3);
  }

  // What a completion does with what it is handed.
  void staleCompletions_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QVariantMap>("result");
    QTest::addColumn<bool>("kept");
    // The count of 2 cannot come from the state's own rebuild, which saw an empty history and gave
    // 0, so it shows whether this result was taken over.
    const QByteArray good = QJsonDocument(QJsonObject{{"historyCount", 2}, {"topSongs", QJsonArray()}}).toJson();
    QTest::addRow("current") << "" << QVariantMap{{"snapshot", good}} << true;
    QTest::addRow("entry appended") << "append" << QVariantMap{{"snapshot", good}} << false;
    QTest::addRow("history reset") << "reset" << QVariantMap{{"snapshot", good}} << false;
    QTest::addRow("refused by the queue") << "" << QVariantMap{{"error", "Media work queue is full"}} << false;
    QTest::addRow("cancelled") << "" << QVariantMap{{"cancelled", true}} << false;
    QTest::addRow("not an object") << "" << QVariantMap{{"snapshot", QByteArray("[1,2]")}} << false;
    QTest::addRow("not JSON") << "" << QVariantMap{{"snapshot", QByteArray("{\"historyCount\":")}} << false;
  }
  void staleCompletions() {
    QFETCH(QString, change);
    QFETCH(QVariantMap, result);
    QFETCH(bool, kept);
    StatisticsProbe state;
    QTRY_VERIFY(!state.pending());
    QVERIFY(perform(state.core(), "Ann", "Band", "Song", 1000));
    QVERIFY(perform(state.core(), "Bo", "Band", "Other", 2000));
    // Taken before the history changes, as a rebuild started at this moment would carry it.
    const auto key = state.key();
    if (change == "append") QVERIFY(perform(state.core(), "Cy", "Band", "Third", 3000));
    if (change == "reset") zarn_core_reset_event(state.core());
    QSignalSpy changed(&state, &ZarnQtQuickOperatorState::changed);
    state.finish(key, result);
    // The flag is cleared whatever the outcome: kept, outdated, refused, cancelled or unreadable.
    QVERIFY(!state.pending());
    QCOMPARE(state.summary().value("historyCount").toInteger() == 2, kept);
    // changed is emitted only when the result is taken over, so a dropped one does not disturb the
    // interface.
    QCOMPARE(changed.count() > 0, kept);
  }

  // Captures and exports ask for the summary at once: it is computed on the
  // spot, and the save flags apply only to a saved snapshot.
  // A full refresh keeps one saved snapshot per history it has seen through
  // a current summary, the oldest dropped past the limit.
  void refreshRecordsSnapshots() {
    StatisticsProbe state;
    QTRY_VERIFY(!state.pending());
    state.setPersistence(true, 25);
    state.setSaveFlags(true, false, true);
    state.refresh();
    QVERIFY(state.snapshots().isEmpty());  // no history yet

    QVERIFY(perform(state.core(), "Ann", "Band", "Song", 1000));
    state.refresh();  // the summary is not current yet: its rebuild is queued
    // No second refresh is needed here: the snapshot appears once the queued rebuild has
    // completed.
    QTRY_COMPARE(state.snapshots().size(), 1);
    const QVariantMap first = state.snapshots().constFirst().toMap();
    QCOMPARE(first.value("historyCount").toInt(), 1);
    // The song list is empty because its save flag is off; the singers are kept.
    QVERIFY(first.value("topSongs").toList().isEmpty());
    QCOMPARE(first.value("topSingers").toList().size(), 1);
    state.refresh();
    state.refresh();
    QCOMPARE(state.snapshots().size(), 1);  // the same history adds nothing

    for (int n = 0; n < 30; ++n) {
      QVERIFY(perform(state.core(), QStringLiteral("Singer %1").arg(n), "Band", "Song", 2000 + n));
      // This refresh finds the summary outdated and queues a rebuild. The one after the wait sees
      // a current summary, so each history is recorded before the next performance changes it.
      state.refresh();
      QTRY_VERIFY(!state.pending());
      state.refresh();
    }
    // The histories seen have 1 to 31 entries, one snapshot each. With a limit of 25 the six
    // oldest are gone, so the first one left counts 7 and the last 31.
    QCOMPARE(state.snapshots().size(), 25);
    QCOMPARE(state.snapshots().constLast().toMap().value("historyCount").toInt(), 31);
    QCOMPARE(state.snapshots().constFirst().toMap().value("historyCount").toInt(), 7);

    // With persistence off the summary is still rebuilt, but no snapshot is added for it and the
    // stored ones stay.
    state.setPersistence(false, 25);
    QVERIFY(perform(state.core(), "Bob", "Band", "Song", 9000));
    state.refresh();
    QTRY_VERIFY(!state.pending());
    state.refresh();
    QCOMPARE(state.snapshots().constLast().toMap().value("historyCount").toInt(), 31);
  }

  void currentSnapshot() {
    StatisticsProbe state;
    QTRY_VERIFY(!state.pending());
    QVERIFY(perform(state.core(), "Ann", "Band", "Song", 1000));
    state.setSaveFlags(true, false, true);
    // Asked for right after the performance, with no refresh and no wait, and it already counts
    // it.
    const QJsonObject saved = state.snapshot(true);
    QCOMPARE(saved.value("historyCount").toInteger(), 1);
    QVERIFY(saved.value("topSongs").toArray().isEmpty());
    QCOMPARE(saved.value("topSingers").toArray().size(), 1);
    // Same flags, but not for saving, so the song list is present.
    QCOMPARE(state.snapshot(false).value("topSongs").toArray().size(), 1);
  }
};

int main(int argc, char** argv) {
  // The application comes first and outlives the test object, as the waits in the tests need its
  // event loop to deliver the queued results.
  QGuiApplication app(argc, argv);
  StatisticsHistoryTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_statistics_history.moc"
