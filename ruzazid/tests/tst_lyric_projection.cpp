// The lyric rows at a moment and the smooth presentation time that drives
// them: open cue ends per voice, word highlights, rich text, change
// detection, and the clock's extrapolation, blending and jumps on an
// injected timer.
#include <QSignalSpy>
#include <QtTest>

#include <limits>

#include "playback/lyric_timeline_preparation.h"
#include "zarn/lyric_timeline.h"
#include "zarn_lyric_projection.h"
#include "zarn_presentation_clock.h"

namespace {

// hasEnd is written in both cases and endMs only when there is an end, so an open word cannot be
// mistaken for one that ends at 0.
QVariantMap word(const QString& text, qint64 start, std::optional<qint64> end = std::nullopt) {
  QVariantMap map{{QStringLiteral("text"), text}, {QStringLiteral("startMs"), start},
                  {QStringLiteral("hasEnd"), end.has_value()}};
  if (end) map.insert(QStringLiteral("endMs"), *end);
  return map;
}

// Builds a cue in the same form as word(). Without a voice name the cues share the empty voice, so
// an open one ends where the next begins.
QVariantMap cue(const QString& text, qint64 start, std::optional<qint64> end = std::nullopt,
                const QString& voice = {}, const QVariantList& words = {}) {
  QVariantMap map{{QStringLiteral("text"), text},     {QStringLiteral("startMs"), start},
                  {QStringLiteral("hasEnd"), end.has_value()}, {QStringLiteral("voice"), voice},
                  {QStringLiteral("words"), words}};
  if (end) map.insert(QStringLiteral("endMs"), *end);
  return map;
}

// "text" of each row, with "+" marking upcoming rows.
QStringList rowTexts(const ZarnLyricProjection& projection) {
  // An active A followed by an upcoming B reads {"A", "+B"}, so one comparison covers the texts,
  // their order and their state.
  QStringList texts;
  for (const QVariant& row : projection.rows()) {
    const QVariantMap map = row.toMap();
    texts.append((map.value(QStringLiteral("upcoming")).toBool() ? QStringLiteral("+") : QString()) +
                 map.value(QStringLiteral("text")).toString());
  }
  return texts;
}

// The pair is a start and an exclusive end, counted in UTF-16 units of the row's text, and {-1,
// -1} means no highlight. The row must exist, since at() does not accept an index outside the
// list.
QPair<int, int> highlightOf(const ZarnLyricProjection& projection, int row) {
  const QVariantMap highlight = projection.rows().at(row).toMap().value(QStringLiteral("highlight")).toMap();
  return {highlight.value(QStringLiteral("start")).toInt(), highlight.value(QStringLiteral("end")).toInt()};
}

// A clock whose elapsed time the test sets.
struct ManualTime {
  qint64 nanoseconds = 0;
  // The clock calls this source instead of a real timer, and a call with restart set begins again
  // from zero. The lambda keeps a pointer to this object, so it must not be copied or moved and
  // then used in place of the original.
  void attach(ZarnPresentationClock& clock) {
    clock.setElapsedSource([this](bool restart) {
      if (restart) nanoseconds = 0;
      return nanoseconds;
    });
  }
  // Time adds up until the clock restarts it: two calls with 50 leave 100,000,000 nanoseconds.
  void advance(double milliseconds) { nanoseconds += static_cast<qint64>(milliseconds * 1e6); }
};

}  // namespace

// The tests fall into two groups, one for ZarnLyricProjection and one for ZarnPresentationClock.
// Each builds its own object and feeds it times by hand, so nothing is shared between them and no
// result depends on how fast the machine is.
class LyricProjectionTest : public QObject {
  Q_OBJECT

 private slots:
  // Word spans from a parsed timeline: a combining mark that starts the next
  // syllable belongs to the cluster both words then highlight.
  void cueMapsSnapWordSpansToGraphemes() {
    // UltraStar beats are quarters of the stated tempo, so at 300 BPM a beat lasts 60000 / 300 / 4
    // = 50 ms. The notes at beats 0, 2 and 4 begin at 0, 100 and 200 ms, and the "- 8" line break
    // starts the second cue.
    const QByteArray song = QStringLiteral("#TITLE:T\n#ARTIST:A\n#MP3:a.mp3\n#BPM:300\n#GAP:0\n"
                                           ": 0 2 5 e\n: 2 2 5 \u0301x\n: 4 2 5 yz\n- 8\n: 10 2 5 solo\nE\n")
                                .toUtf8();
    zarn::qtquick::LyricPreparation preparation;
    preparation.timeline = zarn::qtquick::adoptLyricTimeline(
        zarn_lyric_timeline_parse(ZARN_LYRIC_PROFILE_ULTRASTAR, song.constData(), static_cast<size_t>(song.size())));
    QVERIFY(zarn_lyric_timeline_ok(preparation.timeline.get()) == 1);
    const QVariantMap maps = zarn::qtquick::lyricTimelineCueMaps(preparation);
    QVERIFY(maps.value(QStringLiteral("profile")).toString().startsWith(QStringLiteral("ultrastar")));
    const QVariantList cues = maps.value(QStringLiteral("cues")).toList();
    QCOMPARE(cues.size(), 2);
    const QVariantMap first = cues.first().toMap();
    QCOMPARE(first.value(QStringLiteral("text")).toString(), QStringLiteral("e\u0301xyz"));
    QList<QPair<int, int>> spans;
    for (const QVariant& word : first.value(QStringLiteral("words")).toList()) {
      const QVariantMap map = word.toMap();
      spans.append({map.value(QStringLiteral("displayStart")).toInt(), map.value(QStringLiteral("displayEnd")).toInt()});
    }
    // The text has five units, with the letter e and its accent in 0 to 2. By length alone the
    // words would cover 0-1, 1-3 and 3-5. Widening to whole clusters moves the first end to 2 and
    // the second start to 0, so those two spans overlap on purpose.
    QCOMPARE(spans, (QList<QPair<int, int>>{{0, 2}, {0, 3}, {3, 5}}));
    // Projected, the second word highlights the whole cluster and its own letter.
    ZarnLyricProjection projection;
    projection.setCues(cues);
    // This is 2 beats of 50 ms plus 1, or 101 ms, just inside the second word.
    projection.setSourceTime(2 * 60000.0 / 300 / 4 + 1);
    QCOMPARE(highlightOf(projection, 0), qMakePair(0, 3));
  }

  void activeAndUpcomingRows_data() {
    QTest::addColumn<QVariantList>("cues");
    QTest::addColumn<double>("time");
    QTest::addColumn<QStringList>("rows");
    const QVariantList sameVoice{cue(QStringLiteral("A"), 0), cue(QStringLiteral("B"), 5000)};
    // All cues that share the next start time are announced together, so A and B at 1000 both
    // appear while C at 2000 does not.
    QTest::newRow("before the first cue") << QVariantList{cue(QStringLiteral("A"), 1000), cue(QStringLiteral("B"), 1000),
                                                          cue(QStringLiteral("C"), 2000)}
                                          << 500.0 << QStringList{QStringLiteral("+A"), QStringLiteral("+B")};
    // A has no end of its own, so it lasts until B starts at 5000. This row and the next test both
    // sides of that moment.
    QTest::newRow("open cue until the next") << sameVoice << 4999.0 << QStringList{QStringLiteral("A"), QStringLiteral("+B")};
    QTest::newRow("next cue takes over") << sameVoice << 5000.0 << QStringList{QStringLiteral("B")};
    QTest::newRow("last open cue never ends") << sameVoice << 1e9 << QStringList{QStringLiteral("B")};
    QTest::newRow("explicit end is exclusive") << QVariantList{cue(QStringLiteral("A"), 0, 3000)} << 3000.0 << QStringList{};
    QTest::newRow("before explicit end") << QVariantList{cue(QStringLiteral("A"), 0, 3000)} << 2999.0
                                         << QStringList{QStringLiteral("A")};
    const QVariantList voices{cue(QStringLiteral("Lead 1"), 0, std::nullopt, QStringLiteral("Lead")),
                              cue(QStringLiteral("Back 1"), 1000, 2000, QStringLiteral("Back")),
                              cue(QStringLiteral("Back 2"), 3000, std::nullopt, QStringLiteral("Back")),
                              cue(QStringLiteral("Back 3"), 4000, std::nullopt, QStringLiteral("Back")),
                              cue(QStringLiteral("Lead 2"), 6000, std::nullopt, QStringLiteral("Lead"))};
    // At 3500 Lead 1 is still open, because cues of another voice do not end it. Back 1 ended at
    // 2000 and Back 2 lasts until 4000. The upcoming row is the next start in any voice, here Back
    // 3.
    QTest::newRow("lead stays beside backing cues") << voices << 3500.0
                                                    << QStringList{QStringLiteral("Lead 1"), QStringLiteral("Back 2"),
                                                                   QStringLiteral("+Back 3")};
    // Lead 2 starts at 6000 and ends Lead 1 at that same moment. Back 3 has no later cue in its
    // voice and stays.
    QTest::newRow("lead ends at the next lead cue") << voices << 6000.0
                                                    << QStringList{QStringLiteral("Back 3"), QStringLiteral("Lead 2")};
    // An open cue ends at the next later start in its voice. If an equal start counted, A1 would
    // end at 0 and never be shown.
    QTest::newRow("cues starting together end together")
        << QVariantList{cue(QStringLiteral("A1"), 0), cue(QStringLiteral("A2"), 0), cue(QStringLiteral("B"), 2000)}
        << 1999.0 << QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("+B")};
  }
  void activeAndUpcomingRows() {
    QFETCH(QVariantList, cues);
    QFETCH(double, time);
    QFETCH(QStringList, rows);
    ZarnLyricProjection projection;
    projection.setCues(cues);
    projection.setSourceTime(time);
    QCOMPARE(rowTexts(projection), rows);
  }

  void wordHighlightsAndRichText() {
    ZarnLyricProjection projection;
    // Two words of 3 and 2 characters without display keys; the first ends before the second starts.
    projection.setCues({cue(QStringLiteral("abcde"), 0, 10000, {},
                            {word(QStringLiteral("abc"), 0, 400), word(QStringLiteral("de"), 600)}),
                        cue(QStringLiteral("a<b & \"c\"\nd"), 20000, 30000)});
    projection.setSourceTime(100);
    QCOMPARE(highlightOf(projection, 0), qMakePair(0, 3));
    QCOMPARE(projection.rows().at(0).toMap().value(QStringLiteral("rich")).toString(), QStringLiteral("<u>abc</u>de"));
    // Each part is a cue index and a state: the number of the highlighted word, -1 for an active
    // cue without one, or -2 for an upcoming cue. Here cue 0 is at word 0 and cue 1 is upcoming.
    QCOMPARE(projection.selectionKey(), QStringLiteral("0:0,1:-2,"));
    projection.setSourceTime(500);  // between the words: no highlight
    QCOMPARE(highlightOf(projection, 0), qMakePair(-1, -1));
    QCOMPARE(projection.selectionKey(), QStringLiteral("0:-1,1:-2,"));
    projection.setSourceTime(700);
    // Without display keys a word's place follows from the lengths before it: "abc" takes 0 to 3,
    // so "de" takes 3 to 5. It has no end and is still highlighted at 700.
    QCOMPARE(highlightOf(projection, 0), qMakePair(3, 5));
    // A line without words is highlighted whole, escaped, with its line break as <br>.
    projection.setSourceTime(20000);
    // The offsets count the plain text, in which the line break is one character, giving 11.
    // Escapes and tags exist only in the rich form.
    QCOMPARE(highlightOf(projection, 0), qMakePair(0, 11));
    QCOMPARE(projection.rows().at(0).toMap().value(QStringLiteral("rich")).toString(),
             QStringLiteral("<u>a&lt;b &amp; &quot;c&quot;<br>d</u>"));
  }

  void givenDisplaySpansWin() {
    ZarnLyricProjection projection;
    // By its length this word would cover 0 to 1 and the next one 1 to 3. The given spans 0-2 and
    // 0-3 must win, or the highlight would cut the accent from its letter.
    QVariantMap first = word(QStringLiteral("e"), 0);
    first.insert(QStringLiteral("displayStart"), 0);
    first.insert(QStringLiteral("displayEnd"), 2);  // the combining mark belongs to the next word
    QVariantMap second = word(QStringLiteral("\u0301x"), 500);
    second.insert(QStringLiteral("displayStart"), 0);
    second.insert(QStringLiteral("displayEnd"), 3);
    projection.setCues({cue(QStringLiteral("e\u0301x"), 0, 1000, {}, {first, second})});
    projection.setSourceTime(100);
    QCOMPARE(highlightOf(projection, 0), qMakePair(0, 2));
    projection.setSourceTime(600);
    QCOMPARE(highlightOf(projection, 0), qMakePair(0, 3));
  }

  void changesAreAnnouncedOnlyWhenRowsChange() {
    ZarnLyricProjection projection;
    QSignalSpy cues(&projection, &ZarnLyricProjection::cuesChanged);
    QSignalSpy rows(&projection, &ZarnLyricProjection::rowsChanged);
    QSignalSpy times(&projection, &ZarnLyricProjection::sourceTimeChanged);
    const QVariantList list{cue(QStringLiteral("A"), 0, 1000, QStringLiteral("Lead")),
                            cue(QStringLiteral("B"), 2000, 3000, QStringLiteral("Back"))};
    projection.setCues(list);
    QCOMPARE(projection.voiceNames(), (QStringList{QStringLiteral("Lead"), QStringLiteral("Back")}));
    QCOMPARE(cues.count(), 1);
    QCOMPARE(rows.count(), 1);
    // Setting a list with equal content must not announce anything, so a caller may hand over the
    // same cues repeatedly.
    projection.setCues(QVariantList(list));  // equal elements, other storage
    QCOMPARE(cues.count(), 1);
    // The time is announced twice but the rows not at all, because neither the active line nor a
    // word changed.
    projection.setSourceTime(100);
    projection.setSourceTime(200);  // same active line, no words
    QCOMPARE(rows.count(), 1);
    QCOMPARE(times.count(), 2);
    // The same time again and a NaN are both ignored, so the last good time of 200 stays in place.
    projection.setSourceTime(200);
    projection.setSourceTime(std::numeric_limits<double>::quiet_NaN());
    QCOMPARE(times.count(), 2);
    QCOMPARE(projection.sourceTime(), 200.0);
    // The revision goes up by one together with rowsChanged, when B replaces A.
    const quint64 revision = projection.selectionRevision();
    projection.setSourceTime(2500);
    QCOMPARE(rows.count(), 2);
    QCOMPARE(projection.selectionRevision(), revision + 1);
  }

  void unsynchronizedShowsEveryCue() {
    ZarnLyricProjection projection;
    projection.setCues({cue(QStringLiteral("A"), 0, 1000, {}, {word(QStringLiteral("A"), 0)}),
                        cue(QStringLiteral("B"), 5000)});
    QSignalSpy rows(&projection, &ZarnLyricProjection::rowsChanged);
    // Without synchronisation both cues are shown as plain rows, none marked upcoming, and the
    // word in A is not highlighted although its start at 0 has been reached.
    projection.setSynchronizedLyrics(false);
    QCOMPARE(rowTexts(projection), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(highlightOf(projection, 0), qMakePair(-1, -1));
    QCOMPARE(rows.count(), 1);
    QSignalSpy times(&projection, &ZarnLyricProjection::sourceTimeChanged);
    // The time is still stored and announced, but the rows no longer depend on it.
    projection.setSourceTime(7000);
    QCOMPARE(times.count(), 1);
    QCOMPARE(rows.count(), 1);
  }

  void searchVisitsFewNodes() {
    ZarnLyricProjection projection;
    QVariantList list;
    // Cue i runs from i * 1000 to i * 1000 + 900, so at 2,500,100 ms cue 2500 is active and 2501
    // comes next.
    for (int i = 0; i < 5000; ++i) list.append(cue(QString::number(i), i * 1000LL, i * 1000LL + 900));
    projection.setCues(list);
    projection.setSourceTime(2'500'100.0);
    QCOMPARE(rowTexts(projection), (QStringList{QStringLiteral("2500"), QStringLiteral("+2501")}));
    // A balanced tree over 5000 cues is about 13 levels deep, so several descents fit under 80
    // visits, while a walk through the list up to the middle does not.
    QVERIFY2(projection.visitedNodes() < 80, qPrintable(QString::number(projection.visitedNodes())));
  }

  void clockExtrapolatesWithinLimits_data() {
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("after");
    QTest::addColumn<double>("expected");
    QTest::newRow("50 ms on") << 1.0 << 0.0 << 50.0 << 1050.0;
    // The clock guesses ahead for at most 250 ms after an anchor: 1000 + 250 = 1250, although 300
    // ms have passed.
    QTest::newRow("250 ms limit") << 1.0 << 0.0 << 300.0 << 1250.0;
    // Elapsed time is multiplied by the rate: 1000 + 100 * 1.5 = 1150. A rate of zero or below
    // counts as 1 in the next two rows.
    QTest::newRow("rate 1.5") << 1.5 << 0.0 << 100.0 << 1150.0;
    QTest::newRow("rate 0 counts as 1") << 0.0 << 0.0 << 100.0 << 1100.0;
    QTest::newRow("negative rate counts as 1") << -2.0 << 0.0 << 100.0 << 1100.0;
    // The guess of 1200 is cut to the duration of 1100. A duration of 0, as in the other rows,
    // sets no limit.
    QTest::newRow("duration bounds it") << 1.0 << 1100.0 << 200.0 << 1100.0;
  }
  void clockExtrapolatesWithinLimits() {
    QFETCH(double, rate);
    QFETCH(double, duration);
    QFETCH(double, after);
    QFETCH(double, expected);
    ZarnPresentationClock clock;
    ManualTime time;
    time.attach(clock);
    clock.anchor(1000, rate, true, duration);
    // Advancing the timer changes nothing by itself; the shown time moves at the next sample().
    time.advance(after);
    clock.sample();
    QCOMPARE(clock.sourceTime(), expected);
  }

  void clockBlendsSmallCorrectionsAndJumpsLargeOnes() {
    ZarnPresentationClock clock;
    ManualTime time;
    time.attach(clock);
    clock.anchor(1000, 1, true, 0);
    time.advance(50);
    clock.sample();
    QCOMPARE(clock.sourceTime(), 1050.0);
    // The shown time must not step back, so the 20 ms gap fades out. It is whole at first (1050),
    // half after 50 ms (1080 + 10 = 1090) and gone after 100 ms (1130).
    clock.anchor(1030, 1, true, 0);  // 20 ms behind what is shown: blended away
    clock.sample();
    QCOMPARE(clock.sourceTime(), 1050.0);
    time.advance(50);
    clock.sample();
    QCOMPARE(clock.sourceTime(), 1090.0);
    time.advance(50);
    clock.sample();
    QCOMPARE(clock.sourceTime(), 1130.0);

    // A second clock and timer keep what is left of the blend above out of the jump test.
    ZarnPresentationClock seeking;
    ManualTime other;
    other.attach(seeking);
    seeking.anchor(1000, 1, true, 0);
    other.advance(50);
    seeking.sample();
    seeking.anchor(1100, 1, true, 0);  // 50 ms off, beyond the 40 ms window: jump
    seeking.sample();
    QCOMPARE(seeking.sourceTime(), 1100.0);
  }

  void clockPausesAndResets() {
    ZarnPresentationClock clock;
    ManualTime time;
    time.attach(clock);
    QStringList order;
    connect(&clock, &ZarnPresentationClock::sourceTimeChanged, this, [&] { order.append(QStringLiteral("time")); });
    connect(&clock, &ZarnPresentationClock::advancingChanged, this, [&] { order.append(QStringLiteral("advancing")); });
    clock.anchor(1000, 1, true, 180000);
    // Starting announces only that the clock advances; the new time follows with the next sample.
    QCOMPARE(order, QStringList{QStringLiteral("advancing")});
    order.clear();
    clock.anchor(2000, 1, false, 180000);
    // Pausing sets the time at once, without a sample, and announces it before the change of
    // state. Code that reacts to the pause therefore already reads the final 2000.
    QCOMPARE(order, (QStringList{QStringLiteral("time"), QStringLiteral("advancing")}));
    QCOMPARE(clock.sourceTime(), 2000.0);
    time.advance(200);
    clock.sample();
    QCOMPARE(clock.sourceTime(), 2000.0);  // paused: no extrapolation
    // 179990 + 200 would pass the end, so the time stops at the duration of 180000.
    clock.anchor(179990, 1, true, 180000);
    time.advance(200);
    clock.sample();
    QCOMPARE(clock.sourceTime(), 180000.0);
    // A reset takes effect without a sample and does not pause the clock: 30 ms later it shows
    // 5030.
    clock.reset(5000);
    QCOMPARE(clock.sourceTime(), 5000.0);
    time.advance(30);
    clock.sample();
    QCOMPARE(clock.sourceTime(), 5030.0);
    // A position that is not a number becomes 0, and as the clock is paused it is shown
    // immediately.
    clock.anchor(std::numeric_limits<double>::quiet_NaN(), 1, false, 0);
    QCOMPARE(clock.sourceTime(), 0.0);
  }
};

// Neither class needs a window here, so a plain core application is enough and no display platform
// is loaded.
QTEST_GUILESS_MAIN(LyricProjectionTest)
#include "tst_lyric_projection.moc"
