// The scheduled ad rotation at fixed instants: windows, weekdays across
// midnight, adSlots taking turns by interval, the display length, the next
// ads, local time across a daylight-saving change checked against date(1),
// a chooser naming a slot that is not there, and the operator state's tick.
#include <QProcess>
#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest>

#include "audience/scheduled_ad_rotation.h"
#include "operator_state_probe.h"
#include "statistics/zarn_ad_tracking.h"

using namespace zarn::qtquick;

namespace {

// The title doubles as the id, so the slots of one list are told apart by title. Zero seconds
// means no length of its own: the slot then takes the default length handed to the pick. An empty
// day list sets no weekday limit.
ScheduledAudienceAd slot(const QString& title, const QString& start, const QString& end, QList<int> days = {},
                         int seconds = 0) {
  ScheduledAudienceAd ad;
  ad.id = title;
  ad.title = title;
  ad.text = title + QStringLiteral(" text");
  ad.startTime = start;
  ad.endTime = end;
  ad.daysOfWeek = std::move(days);
  ad.durationSeconds = seconds;
  return ad;
}

// 2026-12-04 is a Friday.
QDateTime utc(int day, const char* time) {
  // The format is fixed, so callers must write hours, minutes and seconds. Day 4 is the Friday and
  // day 5 the Saturday after it.
  return QDateTime(QDate(2026, 12, day), QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm:ss")),
                   QTimeZone::utc());
}

// Fixes the interval at 120 s and the default length at 20 s, the numbers behind every instant in
// the tables below. A pick that found nothing becomes a null QString, which compares equal to the
// "" the rows expect.
QString activeTitle(const ScheduledAudienceAdList& adSlots, const QDateTime& at, bool suppressed = false) {
  const ScheduledAdPick pick = activeScheduledAudienceAdAt(adSlots, suppressed, 120, 20, at);
  return pick.found ? pick.slot.title : QString();
}

// Opens the parts of the operator state the tick test needs: the clock it reads, the tick itself,
// the visibility flag and the last observation handed to the tracking.
class TickProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  void setClock(QDateTime at) {
    // The lambda reads the member at each call instead of copying the time, so a later assignment
    // to clockAt_ moves the clock without installing it again.
    audienceClock_ = [this] { return clockAt_; };
    clockAt_ = at;
  }
  void tick() { updateScheduledAudienceAds(); }
  // Sets the flag alone and runs no tick, so the observation stays as it was until tick() is
  // called.
  void setVisible(bool visible) { audienceVisible_ = visible; }
  const ZarnAdTracking::ScheduleObservation& observation() const { return adTracking_->lastObservation(); }
  QDateTime clockAt_;
};

}  // namespace

// Test data columns store their values by meta type. The declaration has to stand at global scope,
// outside the anonymous namespace.
Q_DECLARE_METATYPE(ScheduledAudienceAdList)

class ScheduledAdRotationTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  // The names are set before any state is built, because a default QSettings derives its storage
  // place from them.
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid Ad Rotation Test"));
  }

  void instants_data() {
    QTest::addColumn<ScheduledAudienceAdList>("adSlots");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("expected");
    const ScheduledAudienceAdList day{slot("Day", "09:00", "17:00")};
    // Midnight UTC falls on an interval boundary, as 86400 / 120 = 720, and so does 10:00:00.
    // 10:00:10 is thus 10 s into its interval and inside the 20 s display; 10:00:30 is past it.
    QTest::newRow("first 20 s of the interval") << day << utc(4, "10:00:10") << "Day";
    QTest::newRow("rest of the interval") << day << utc(4, "10:00:30") << "";
    // The interval starts at 16:58:00, so this instant is 19 s in, the last whole second of the
    // display.
    QTest::newRow("last interval before the end") << day << utc(4, "16:58:19") << "Day";
    // Five seconds into an interval the ad would show, but that interval starts at 17:00:00 and
    // the window's end is exclusive.
    QTest::newRow("the end cuts it") << day << utc(4, "17:00:05") << "";
    // Also 5 s into an interval, so only the window, which has not opened yet, keeps the ad away.
    QTest::newRow("before the start") << day << utc(4, "08:58:05") << "";
    // An end earlier than the start makes the window run past midnight. The weekday is that of the
    // start: Saturday 01:00 still counts as Friday's window, while Friday 01:00 would need day 4
    // in the list.
    const ScheduledAudienceAdList late{slot("Late", "22:00", "02:00", {5})};
    QTest::newRow("after midnight of a Friday window") << late << utc(5, "01:00:00") << "Late";
    QTest::newRow("Friday 01:00 belongs to Thursday") << late << utc(4, "01:00:00") << "";
    QTest::newRow("Friday evening") << late << utc(4, "23:00:00") << "Late";
    // The slot's own 5 s replaces the default 20 s: 4 s into the interval it shows, 6 s in it does
    // not.
    ScheduledAudienceAdList shortAd{slot("Own length", "00:00", "23:59:59", {}, 5)};
    QTest::newRow("own length 5 s, shown") << shortAd << utc(4, "10:00:04") << "Own length";
    QTest::newRow("own length 5 s, over") << shortAd << utc(4, "10:00:06") << "";
    // The slot keeps its text, which shows that an image slot with no path is left out and not
    // shown as text by the pick.
    ScheduledAudienceAd noMedia = slot("Picture", "00:00", "23:00");
    noMedia.mediaType = QStringLiteral("image");
    QTest::newRow("an image slot without an image") << ScheduledAudienceAdList{noMedia} << utc(4, "10:00:00") << "";
    ScheduledAudienceAd off = slot("Off", "00:00", "23:00");
    off.enabled = false;
    QTest::newRow("disabled") << ScheduledAudienceAdList{off} << utc(4, "10:00:00") << "";
    // Differs from an empty day list, which sets no limit: days were given here, but 0 and 9 lie
    // outside 1 to 7, so no weekday can match.
    QTest::newRow("days given, none valid") << ScheduledAudienceAdList{slot("Never", "00:00", "23:00", {0, 9})}
                                            << utc(4, "10:00:00") << "";
  }
  void instants() {
    QFETCH(ScheduledAudienceAdList, adSlots);
    QFETCH(QDateTime, at);
    QFETCH(QString, expected);
    QCOMPARE(activeTitle(adSlots, at), expected);
  }

  void slotsTakeTurns() {
    // With both windows open the interval number modulo 2 chooses the slot, even for A and odd for
    // B. From 12:00 B's window is closed, so A is alone and also shows at 12:02, an odd interval:
    // only slots open at that instant take turns.
    const ScheduledAudienceAdList adSlots{slot("A", "00:00", "23:59"), slot("B", "00:00", "12:00")};
    QStringList turns;
    for (const char* at : {"11:54:00", "11:56:00", "11:58:00", "12:00:00", "12:02:00"})
      turns << activeTitle(adSlots, utc(4, at));
    // Intervals counted from the epoch: 11:54 is interval 357 (odd).
    QCOMPARE(turns, (QStringList{"B", "A", "B", "A", "A"}));
    // Without suppression this instant shows A, so the empty title comes from the flag alone.
    QCOMPARE(activeTitle(adSlots, utc(4, "11:56:00"), true), QString());
  }

  void upcomingRows() {
    const ScheduledAudienceAdList allDay{slot("All day", "00:00", "23:59:59")};
    // One second past 10:00:00 that interval has already begun, so the first row is the next one,
    // at 10:02:00. The window stays open far longer than the six rows returned.
    const QVariantList rows = upcomingScheduledAudienceAdRows(allDay, 120, 20, utc(4, "10:00:01"));
    QCOMPARE(rows.size(), 6);
    const QVariantMap first = rows.first().toMap();
    QCOMPARE(first.value("time").toString(), QStringLiteral("10:02"));
    QCOMPARE(first.value("timestamp").toLongLong(), utc(4, "10:02:00").toMSecsSinceEpoch());
    // The end of the range is the start plus the default 20 s, since the slot has no length of its
    // own.
    QCOMPARE(first.value("when").toString(), QString::fromUtf8("Fri, Dec 4 \u00B7 10:02:00 \u2013 10:02:20"));
    QCOMPARE(rows.at(1).toMap().value("timestamp").toLongLong() - first.value("timestamp").toLongLong(), 120000);
    // Nothing is open at 10:00, so the search has to skip thirteen hours of closed intervals
    // before its first row. The window holds 30 intervals, of which six come back.
    const ScheduledAudienceAdList night{slot("Night", "23:00", "23:59:59")};
    const QVariantList later = upcomingScheduledAudienceAdRows(night, 120, 20, utc(4, "10:00:01"));
    QCOMPARE(later.size(), 6);
    QCOMPARE(later.first().toMap().value("time").toString(), QStringLiteral("23:00"));
    QVERIFY(upcomingScheduledAudienceAdRows({}, 120, 20, utc(4, "10:00:00")).isEmpty());
  }

  // A chooser answering a position outside the list gives no ad, marked.
  void positionOutsideTheList() {
    const ScheduledAudienceAdList adSlots{slot("A", "00:00", "23:00")};
    // The return type is written out because a plain return of 5 would deduce int, while the
    // chooser answers with a qint64.
    const auto beyond = [](const QList<AdSlotWindow>&, qint64, quint32, quint32, int, int, bool, bool) -> qint64 {
      return 5;
    };
    const ScheduledAdPick pick = pickScheduledAudienceAd(adSlots, 120, 20, utc(4, "10:00:00"), true, false, beyond);
    QVERIFY(!pick.found);
    // The refused position is kept for the caller: the list has one slot, so 0 is the only valid
    // answer. The pick's slot stays empty, so reading it gives no text.
    QCOMPARE(pick.invalidSlotIndex, 5);
    QVERIFY(pick.slot.title.isEmpty());
  }

  // Montreal springs forward on 2026-03-08 at 02:00. Weekday and local time
  // of each instant are read from date(1) and the window worked out apart.
  void localTimeAcrossDaylightSaving() {
    const QTimeZone montreal("America/Montreal");
    if (!montreal.isValid()) QSKIP("no time zone data");
    // Length and interval are both 3600 s, so the ad fills its whole interval and the result
    // depends on the window alone.
    const ScheduledAudienceAdList adSlots{slot("Sunday", "01:30", "03:30", {7}, 3600)};
    const qint64 base = QDateTime(QDate(2026, 3, 8), QTime(1, 0), montreal).toMSecsSinceEpoch();
    // Eight half-hour steps from 01:00 read locally as 01:00, 01:30, 03:00, 03:30 and on to 05:30,
    // since 02:00 jumps to 03:00. Only 01:30 and 03:00 fall inside the window.
    for (qint64 step = 0; step < 8; ++step) {
      const qint64 epochMs = base + step * 30 * 60000;
      QProcess date;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      // The zone is set for the child process only, so the test's own local time is untouched.
      env.insert(QStringLiteral("TZ"), QStringLiteral("America/Montreal"));
      date.setProcessEnvironment(env);
      // %u numbers the weekdays from Monday 1 to Sunday 7, the same numbering as the slot's days.
      // The @ form takes whole seconds, hence the division by 1000.
      date.start(QStringLiteral("date"), {QStringLiteral("-d"), QStringLiteral("@%1").arg(epochMs / 1000),
                                         QStringLiteral("+%u %H:%M")});
      QVERIFY(date.waitForFinished(10000));
      const QStringList parts = QString::fromUtf8(date.readAllStandardOutput()).trimmed().split(' ');
      QCOMPARE(parts.size(), 2);
      const QTime local = QTime::fromString(parts.at(1), QStringLiteral("HH:mm"));
      const bool expected = parts.at(0) == QLatin1String("7") && local >= QTime(1, 30) && local < QTime(3, 30);
      const QDateTime at = QDateTime::fromMSecsSinceEpoch(epochMs, montreal);
      const ScheduledAdPick pick = activeScheduledAudienceAdAt(adSlots, false, 3600, 20, at);
      QVERIFY2(pick.found == expected, qPrintable(parts.join(' ')));
    }
  }

  // The upcoming rows read local time by arithmetic within one UTC offset and
  // per interval across a clock change; both must name exactly the intervals
  // the per-instant pick shows an ad in.
  void upcomingRowsInLocalTime_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("weekday");
    // The date is the evening the search starts from; the window opens on the next morning.
    // Saturday March 7 therefore goes with day 7, and Tuesday March 10 with Wednesday, day 3.
    QTest::newRow("across the spring change") << QDate(2026, 3, 7) << 7;
    QTest::newRow("one offset") << QDate(2026, 3, 10) << 3;
  }
  void upcomingRowsInLocalTime() {
    QFETCH(QDate, day);
    QFETCH(int, weekday);
    const QTimeZone montreal("America/Montreal");
    if (!montreal.isValid()) QSKIP("no time zone data");
    const ScheduledAudienceAdList adSlots{slot("Night", "01:30", "02:50", {weekday}, 20)};
    const QDateTime now(day, QTime(20, 0, 1), montreal);
    QStringList expected;
    // Rounds down to the running interval and adds one: from 20:00:01 the first candidate is
    // 20:10:00.
    const qint64 first = (now.toMSecsSinceEpoch() / 600000 + 1) * 600000;
    for (qint64 at = first; at < now.toMSecsSinceEpoch() + 86400000 && expected.size() < 6; at += 600000) {
      const QDateTime local = QDateTime::fromMSecsSinceEpoch(at, montreal);
      // Each candidate is the exact start of an interval, where an ad is 0 s into its display, so
      // the pick finds it whenever the window is open. On the ordinary night eight starts qualify,
      // 01:30 to 02:40, and the limit keeps six.
      if (activeScheduledAudienceAdAt(adSlots, false, 600, 20, local).found)
        expected << local.toString(QStringLiteral("ddd HH:mm"));
    }
    // The hour that does not exist on the change day leaves three rows there.
    QCOMPARE(expected.size(), weekday == 7 ? 3 : 6);
    QStringList rows;
    for (const QVariant& row : upcomingScheduledAudienceAdRows(adSlots, 600, 20, now)) {
      const QDateTime at = QDateTime::fromMSecsSinceEpoch(row.toMap().value("timestamp").toLongLong(), montreal);
      QCOMPARE(row.toMap().value("time").toString(), at.toString(QStringLiteral("HH:mm")));
      // The weekday is part of the text, so a row at the right time on the wrong day would still
      // differ.
      rows << at.toString(QStringLiteral("ddd HH:mm"));
    }
    QCOMPARE(rows, expected);
  }

  void tickFollowsTheSchedule() {
    QVERIFY(home_.prepare());
    TickProbe state;
    // The clock must be fixed before the setters below, since changing the list already runs a
    // tick that reads it.
    state.setClock(utc(4, "10:00:05"));
    QSignalSpy changed(&state, &TickProbe::scheduledAudienceAdChanged);
    QSignalSpy marquee(&state, &TickProbe::audienceMarqueeChanged);
    QSignalSpy upcoming(&state, &TickProbe::upcomingAudienceAdSlotsChanged);
    state.setScheduledAudienceAdIntervalSeconds(120);
    state.setScheduledAudienceAdDurationSeconds(20);
    // The list's change runs the tick: rows and the active ad at once.
    state.setScheduledAudienceAds({QVariantMap{{"title", "Tip"}, {"text", "Tip your host"},
                                               {"startTime", "00:00"}, {"endTime", "23:59:59"}}});
    QVERIFY(state.activeScheduledAudienceAd());
    QCOMPARE(state.activeScheduledAudienceAdText(), QStringLiteral("Tip your host"));
    QVERIFY(changed.count() >= 1);
    QVERIFY(marquee.count() >= changed.count());
    QVERIFY(upcoming.count() >= 1);
    QCOMPARE(state.upcomingAudienceAdSlots().size(), 6);
    // The ad is active by schedule although the audience view is not visible; the observation
    // records that as the reason it was blocked.
    QCOMPARE(state.observation().blockReason, QStringLiteral("hidden"));
    // The map gave no duration, so the picked slot carries the 20 s default filled in.
    QCOMPARE(state.observation().pick.slot.durationSeconds, 20);

    // The setters may have signalled more than once, so the count so far is the baseline for the
    // exact comparisons that follow.
    const int before = static_cast<int>(changed.count());
    state.setVisible(true);
    state.tick();
    // Becoming visible clears the block reason, but the active ad is the same, so no change is
    // signalled.
    QCOMPARE(changed.count(), before);
    QVERIFY(state.observation().blockReason.isEmpty());
    // 40 s into the interval is past the 20 s display, so the next tick ends the ad. Placement and
    // media type then fall back to their defaults, and the change is signalled once.
    state.clockAt_ = utc(4, "10:00:40");
    state.tick();
    QVERIFY(!state.activeScheduledAudienceAd());
    QCOMPARE(state.activeScheduledAudienceAdPlacement(), QStringLiteral("fullscreen"));
    QCOMPARE(state.activeScheduledAudienceAdMediaType(), QStringLiteral("text"));
    QCOMPARE(changed.count(), before + 1);
  }
};

QTEST_MAIN(ScheduledAdRotationTest)
#include "tst_scheduled_ad_rotation.moc"
