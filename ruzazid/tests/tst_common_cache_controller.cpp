// The common filename-word cache build: through every phase to a published
// cache, an empty library, requests that abandon or defer a build (a new
// word limit mid-build, indexing, closing, a restore), and the operator
// state's word limit and status line.
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include "library/zarn_common_cache_controller.h"
#include "operator_state_probe.h"
#include "zarn/common_cache.h"
#include "zarn/core.h"
#include "zarn/library.h"

using zarn::qtquick::CommonCacheFinishResult;
using zarn::qtquick::ZarnCommonCacheController;

namespace {

// Drives the cache controller against a real core: a test fills the core with numbered songs,
// calls request(), spins the event loop until finished() arrives, then reads the outcome from the
// signal spy and the cache from the core. init() and cleanup() give every test function a new
// core. The controllers live on the test's stack, so they are gone before cleanup() frees the core
// they were given. The last test goes through an operator state with a core of its own instead,
// and leaves core_ empty.
void addSongs(zarn_core* core, int count) {
  for (int i = 0; i < count; ++i) {
    const QByteArray path = QStringLiteral("/srv/karaoke/Band %1 - Love Song %2.mp3").arg(i % 97).arg(i).toUtf8();
    QVERIFY(zarn_core_add_song(core, path.constData(), "", "", "mp3") > 0);
  }
}

// Reads argument 0 of emission n, counted from 0. Wait until the spy holds more than n emissions
// before calling this, since at() needs a valid index.
CommonCacheFinishResult finishOf(const QSignalSpy& spy, int n) {
  return spy.at(n).at(0).value<CommonCacheFinishResult>();
}

class CacheProbe : public OperatorStateProbe {
 public:
  QString statusText() const { return status_; }
  void setIndexing(bool indexing) { mediaIndexing_ = indexing; }
  ZarnCommonCacheController* cache() const { return commonCacheController_; }
};

}  // namespace

class CommonCacheControllerTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  zarn_core* core_ = nullptr;

  // Revision and song count are read from the core at the moment of the call, so songs have to be
  // added first. Mind the order of the flags: closing, restoring, indexing.
  void request(ZarnCommonCacheController& controller, int wordLimit, bool closing = false, bool restoring = false,
               bool indexing = false) {
    controller.request(core_, zarn_core_library_revision(core_), wordLimit, zarn_core_song_count(core_), closing,
                       restoring, indexing);
  }

 private slots:
  void initTestCase() { QVERIFY(home_.prepare()); }
  void init() { core_ = zarn_core_create(); }
  void cleanup() {
    zarn_core_free(core_);
    core_ = nullptr;
  }

  // The rows fit songs / 64 held between 2000 and 16000: 100000 gives 1562 and is raised to 2000,
  // 500000 gives 7812.5 and is cut to 7812, 2000000 gives 31250 and is lowered to 16000.
  void sliceSizes_data() {
    QTest::addColumn<int>("songs");
    QTest::addColumn<int>("slice");
    QTest::addRow("empty") << 0 << 2000;
    QTest::addRow("100000") << 100000 << 2000;
    QTest::addRow("500000") << 500000 << 7812;
    QTest::addRow("1000000") << 1000000 << 15625;
    QTest::addRow("2000000") << 2000000 << 16000;
  }

  void sliceSizes() {
    QFETCH(int, songs);
    QFETCH(int, slice);
    QCOMPARE(zarn::qtquick::commonCacheSliceSize(songs), slice);
  }

  void buildPublishesTheCache() {
    addSongs(core_, 3000);
    ZarnCommonCacheController controller;
    QSignalSpy finished(&controller, &ZarnCommonCacheController::finished);
    request(controller, 100);
    // request() has to mark the build as running before it returns, as no event has been processed
    // yet.
    QVERIFY(controller.running());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    const CommonCacheFinishResult finish = finishOf(finished, 0);
    QVERIFY(finish.current);
    QVERIFY(finish.succeeded);
    QVERIFY(!finish.rerun);
    QCOMPARE(finish.message, QStringLiteral("Common filename cache ready"));
    QCOMPARE(finish.detail, QStringLiteral("3000 songs"));
    QCOMPARE(zarn_core_has_common_cache(core_), 1);
    QCOMPARE(zarn_core_common_cache_word_limit(core_), 100);
    // The worker may still be busy when finished() arrives, so the search waits for it separately.
    QTRY_VERIFY(!controller.workerBusy());
    QCOMPARE(zarn_core_search(core_, "love", 10), 10);
    // This flag describes the latest search, so it is read right after the one above, with no
    // other search between them.
    QCOMPARE(zarn_core_last_search_used_common_cache(core_), 1);
  }

  void emptyLibraryRunsThroughWithoutBuilding() {
    ZarnCommonCacheController controller;
    QSignalSpy finished(&controller, &ZarnCommonCacheController::finished);
    request(controller, 25000);
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(finishOf(finished, 0).succeeded);
    // An empty library counts as a success with its own message, not as a failure.
    QCOMPARE(finishOf(finished, 0).message, QStringLiteral("No songs to cache"));
  }

  void newWordLimitMidBuildAbandonsAndReruns() {
    addSongs(core_, 40000);
    ZarnCommonCacheController controller;
    QSignalSpy finished(&controller, &ZarnCommonCacheController::finished);
    request(controller, 100);
    // No event is processed between the two requests, so the first build cannot have finished when
    // the limit changes from 100 to 200.
    request(controller, 200);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
    QVERIFY(!finishOf(finished, 0).current);
    QVERIFY(finishOf(finished, 0).message.isEmpty());
    // The second finish comes from the controller's own rerun; the test makes no third request.
    QVERIFY(finishOf(finished, 0).rerun);
    QVERIFY(finishOf(finished, 1).succeeded);
    QCOMPARE(zarn_core_common_cache_word_limit(core_), 200);
  }

  void indexingClosingAndRestoreStartNothing() {
    addSongs(core_, 10);
    ZarnCommonCacheController controller;
    QSignalSpy finished(&controller, &ZarnCommonCacheController::finished);
    // Each of the three requests sets just one flag, so each condition has to hold a build back by
    // itself.
    request(controller, 100, false, false, true);
    request(controller, 100, true);
    request(controller, 100, false, true);
    QVERIFY(!controller.running());
    // Spins the event loop so that a build started by mistake would have time to report.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(zarn_core_has_common_cache(core_), 0);
  }

  void indexingDuringABuildAbandonsIt() {
    addSongs(core_, 40000);
    ZarnCommonCacheController controller;
    QSignalSpy finished(&controller, &ZarnCommonCacheController::finished);
    request(controller, 100);
    request(controller, 100, false, false, true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QVERIFY(!finishOf(finished, 0).current);
    // Unlike a changed word limit, indexing must not lead to a rerun; this wait gives an unwanted
    // one time to show up.
    QTest::qWait(100);
    // The index import's completion asks again.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!controller.running());
  }

  void wordLimitAndStatusOfTheOperatorState() {
    CacheProbe state;
    QCOMPARE(state.property("commonSearchCacheStatus").toString(), QStringLiteral("No songs to cache"));
    addSongs(state.core(), 500);
    // The songs went straight into the core, so the status has to follow the core's song count
    // without a notice from the state.
    QCOMPARE(state.property("commonSearchCacheStatus").toString(), QStringLiteral("Not built"));
    // 99 lies below the lower bound and becomes 100; further down, 60000 becomes the upper bound,
    // 50000. The bounded value is also the one saved.
    state.setCommonSearchCacheWordLimit(99);
    QCOMPARE(state.property("commonSearchCacheWordLimit").toInt(), 100);
    QCOMPARE(QSettings().value("library/commonSearchCacheWordLimit").toInt(), 100);
    QTRY_COMPARE_WITH_TIMEOUT(state.statusText(), QStringLiteral("Common filename cache ready"), 20000);
    const QString ready = state.property("commonSearchCacheStatus").toString();
    QVERIFY2(ready.startsWith(QStringLiteral("Ready: ")), qPrintable(ready));
    QVERIFY(ready.contains(QStringLiteral("/100 words")));
    state.setCommonSearchCacheWordLimit(60000);
    QCOMPARE(state.property("commonSearchCacheWordLimit").toInt(), 50000);
    // The change to 50000 starts a build of its own. It has to end first, or the running() check
    // after the repeated value would see this build.
    QTRY_VERIFY(!state.cache()->running());
    // The same value again neither saves nor rebuilds.
    state.setStatusText("unchanged");
    state.setCommonSearchCacheWordLimit(50000);
    QVERIFY(!state.cache()->running());
    QCOMPARE(state.statusText(), QStringLiteral("unchanged"));
    // Indexing defers a build until the import's completion asks again.
    state.setIndexing(true);
    state.rebuildCommonSearchCache();
    QVERIFY(!state.cache()->running());
    state.setIndexing(false);
  }
};

QTEST_MAIN(CommonCacheControllerTest)
#include "tst_common_cache_controller.moc"
