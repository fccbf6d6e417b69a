// The media work queue: lane limits and refusals, cancel flags and sweeps,
// jobs that throw, and close with jobs running and waiting.
//
// Jobs here synchronise through std::mutex and std::atomic only, so the
// ThreadSanitizer build sees every hand-off the test itself makes.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "work_queue/media_work_queue.h"

namespace {

using Queue = ZarnMediaWorkQueue;
using Flag = Queue::CancelFlag;

Flag newFlag() { return std::make_shared<std::atomic_bool>(false); }

// Holds jobs until opened, and counts the ones that reached it.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    ++inside_;
    mostInside_ = std::max(mostInside_, inside_);
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --inside_;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool waitArrived(int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return arrived_ >= count; });
  }
  int arrived() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }
  int mostInside() {
    std::lock_guard lock(mutex_);
    return mostInside_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int arrived_ = 0;
  int inside_ = 0;
  int mostInside_ = 0;
};

// What each completion received, in the order they ran.
struct Outcomes {
  std::vector<int> order;
  QMap<int, QVariantMap> results;
  Queue::Completion completionFor(int id) {
    return [this, id](const QVariantMap& result) {
      order.push_back(id);
      results.insert(id, result);
    };
  }
  int count() const { return int(order.size()); }
};

QVariantMap okResult(int id) { return {{"ok", true}, {"id", id}}; }

const QVariantMap fullRefusal{{"error", "Media work queue is full"}, {"cancelled", false}};
const QVariantMap cancelled{{"cancelled", true}};

// Turns the event loop for a while, so completions that should never come
// have every chance to.
void spinEvents(int milliseconds = 100) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qSleep(2);
  }
}

}  // namespace

class MediaWorkQueueTest : public QObject {
  Q_OBJECT

 private slots:
  void roundTripDeliversTheJobsMapLater() {
    Queue queue;
    Outcomes outcomes;
    queue.submit([] { return QVariantMap{{"ok", false}, {"reason", "size"}, {"bytes", 3}}; },
                 outcomes.completionFor(1), Queue::Background, nullptr);
    QCOMPARE(outcomes.count(), 0);
    QTRY_COMPARE(outcomes.count(), 1);
    QCOMPARE(outcomes.results[1],
             (QVariantMap{{"ok", false}, {"reason", "size"}, {"bytes", 3}}));
  }

  void laneLimits_data() {
    QTest::addColumn<int>("lane");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("capacity");
    QTest::addRow("playback") << int(Queue::Playback) << 1 << 4;
    QTest::addRow("background") << int(Queue::Background) << 2 << 32;
    QTest::addRow("preload") << int(Queue::Preload) << 1 << 20;
    QTest::addRow("library") << int(Queue::Library) << 1 << 1;
  }

  // Fills a lane's threads and waiting room, then one job more: that one is
  // refused on the next pass (not after the lane drains) and never runs;
  // the others run no more than the thread limit at once, in order.
  void laneLimits() {
    QFETCH(int, lane);
    QFETCH(int, threads);
    QFETCH(int, capacity);
    Queue queue;
    Gate gate;
    Outcomes outcomes;
    std::mutex ranMutex;
    std::vector<int> ran;
    const int accepted = threads + capacity;
    for (int id = 0; id <= accepted; ++id) {
      queue.submit(
          [&, id] {
            {
              std::lock_guard lock(ranMutex);
              ran.push_back(id);
            }
            gate.pass();
            return okResult(id);
          },
          outcomes.completionFor(id), Queue::Lane(lane), newFlag());
      // Let the first jobs start before the lane fills up.
      if (id + 1 == threads) QVERIFY(gate.waitArrived(threads));
    }
    QCOMPARE(outcomes.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(outcomes.count(), 1);
    QCOMPARE(outcomes.results[accepted], fullRefusal);

    // Another lane is not held up by this one.
    Outcomes other;
    queue.submit([] { return okResult(99); }, other.completionFor(99),
                 Queue::Lane((lane + 1) % 4), nullptr);
    QTRY_COMPARE(other.count(), 1);
    QCOMPARE(gate.arrived(), threads);

    gate.open();
    QTRY_COMPARE(outcomes.count(), accepted + 1);
    QCOMPARE(gate.mostInside(), threads);
    for (int id = 0; id < accepted; ++id) QCOMPARE(outcomes.results[id], okResult(id));
    std::lock_guard lock(ranMutex);
    QCOMPARE(int(ran.size()), accepted);
    if (threads == 1) {
      std::vector<int> submitted;
      for (int id = 0; id < accepted; ++id) submitted.push_back(id);
      QCOMPARE(ran, submitted);
      submitted.insert(submitted.begin(), accepted);  // the refusal came first
      QCOMPARE(outcomes.order, submitted);
    }
  }

  // A waiting job whose flag is raised completes cancelled without running,
  // whichever of the sweep on submit or the lane's next start reaches it.
  void cancelledWhileWaiting_data() {
    QTest::addColumn<int>("sweepLane");
    QTest::addColumn<bool>("sweptBeforeRelease");
    QTest::addRow("swept by a submit to its lane") << int(Queue::Playback) << true;
    QTest::addRow("not swept by another lane") << int(Queue::Background) << false;
    QTest::addRow("reached when the lane frees") << -1 << false;
  }

  void cancelledWhileWaiting() {
    QFETCH(int, sweepLane);
    QFETCH(bool, sweptBeforeRelease);
    Queue queue;
    Gate gate;
    Outcomes outcomes;
    std::atomic_bool waitingJobRan = false;
    queue.submit([&] { gate.pass(); return okResult(0); }, outcomes.completionFor(0),
                 Queue::Playback, nullptr);
    QVERIFY(gate.waitArrived(1));
    const Flag flag = newFlag();
    queue.submit([&] { waitingJobRan = true; return okResult(1); }, outcomes.completionFor(1),
                 Queue::Playback, flag);
    flag->store(true);
    if (sweepLane >= 0)
      queue.submit([] { return okResult(2); }, outcomes.completionFor(2), Queue::Lane(sweepLane),
                   nullptr);
    spinEvents(50);
    QCOMPARE(outcomes.results.contains(1), sweptBeforeRelease);

    gate.open();
    QTRY_VERIFY(outcomes.results.contains(1) && outcomes.results.contains(0));
    QCOMPARE(outcomes.results[1], cancelled);
    QVERIFY(!waitingJobRan);
    if (sweepLane >= 0) {
      QTRY_VERIFY(outcomes.results.contains(2));
      QCOMPARE(outcomes.results[2], okResult(2));
    }
  }

  void flagRaisedBeforeSubmitNeverRuns() {
    Queue queue;
    Outcomes outcomes;
    std::atomic_bool ran = false;
    const Flag flag = newFlag();
    flag->store(true);
    queue.submit([&] { ran = true; return okResult(1); }, outcomes.completionFor(1),
                 Queue::Preload, flag);
    QTRY_COMPARE(outcomes.count(), 1);
    QCOMPARE(outcomes.results[1], cancelled);
    QVERIFY(!ran);
  }

  void throwingJobs_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariantMap>("expected");
    QTest::addRow("standard exception, UTF-8 message")
        << 0 << QVariantMap{{"error", QString::fromUtf8("Datei verschwunden: K\xc3\xb6ln.cdg")}};
    QTest::addRow("anything else") << 1 << QVariantMap{{"error", "Media check failed"}};
  }

  // The lane's only thread survives the throw and runs the next job.
  void throwingJobs() {
    QFETCH(int, kind);
    QFETCH(QVariantMap, expected);
    Queue queue;
    Outcomes outcomes;
    queue.submit(
        [kind]() -> QVariantMap {
          if (kind == 0) throw std::runtime_error("Datei verschwunden: K\xc3\xb6ln.cdg");
          throw 42;
        },
        outcomes.completionFor(1), Queue::Library, nullptr);
    queue.submit([] { return okResult(2); }, outcomes.completionFor(2), Queue::Library, nullptr);
    QTRY_COMPARE(outcomes.count(), 2);
    QCOMPARE(outcomes.results[1], expected);
    QCOMPARE(outcomes.results[2], okResult(2));
  }

  // After close no completion runs: not the running job's, not the waiting
  // ones', not a refusal already posted, not a later submit's.
  void closeWithJobsRunningAndWaiting() {
    auto queue = std::make_unique<Queue>();
    Outcomes outcomes;
    std::atomic_int waitingRan = 0;
    std::atomic_bool runningSawFlag = false;
    std::atomic_bool runningStarted = false;
    const Flag runningFlag = newFlag();
    queue->submit(
        [&, runningFlag] {
          runningStarted = true;
          while (!runningFlag->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          runningSawFlag = true;
          return cancelled;
        },
        outcomes.completionFor(0), Queue::Library, runningFlag);
    QTRY_VERIFY(runningStarted.load());
    const Flag waitingFlag = newFlag();
    queue->submit([&] { ++waitingRan; return okResult(1); }, outcomes.completionFor(1),
                  Queue::Library, waitingFlag);
    queue->submit([&] { ++waitingRan; return okResult(2); }, outcomes.completionFor(2),
                  Queue::Library, nullptr);  // refused: the lane's one place is taken

    queue->close();
    queue->close();
    QVERIFY(waitingFlag->load());
    QVERIFY(runningFlag->load());
    queue->submit([&] { ++waitingRan; return okResult(3); }, outcomes.completionFor(3),
                  Queue::Background, nullptr);
    QTRY_VERIFY(runningSawFlag.load());
    spinEvents();
    queue.reset();
    spinEvents(20);
    QCOMPARE(outcomes.count(), 0);
    QCOMPARE(waitingRan.load(), 0);
  }

  // Destroying an open queue closes it and waits for the running jobs.
  void destructorWaitsForRunningJobs() {
    Outcomes outcomes;
    std::atomic_bool finished = false;
    std::atomic_bool started = false;
    {
      Queue queue;
      const Flag flag = newFlag();
      for (int id = 0; id < 2; ++id)
        queue.submit(
            [&, flag] {
              started = true;
              while (!flag->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
              finished = true;
              return cancelled;
            },
            outcomes.completionFor(id), Queue::Playback, flag);
      QTRY_VERIFY(started.load());
    }
    QVERIFY(finished.load());
    spinEvents(20);
    QCOMPARE(outcomes.count(), 0);
  }
};

QTEST_GUILESS_MAIN(MediaWorkQueueTest)
#include "tst_media_work_queue.moc"
