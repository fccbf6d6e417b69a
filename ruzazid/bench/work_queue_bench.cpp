// Round trip of one background job through the media work queue: submit on
// the interface thread, run on the lane, completion back on the interface
// thread. Beside it the bare form: QThreadPool::start with a queued
// invocation back to the interface thread.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <QVariantMap>

#include "work_queue/media_work_queue.h"

namespace {

// Measures how many jobs per second complete the trip when only one is under way at a time. Each
// iteration starts a job and then runs the event loop in waitUntil until the completion sets its
// flag, so the application object must exist first. Each result becomes the input of the next job.
QCoreApplication& application() {
  // QCoreApplication keeps references to argc and argv, so they have to live as long as it does.
  static int argc = 1;
  static char name[] = "zarn_ruzazid_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// The flag is set by a callback run from processEvents on this same thread, so a plain bool is
// enough. Waiting for events sleeps instead of spinning.
void waitUntil(const bool& done) {
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_MediaWorkQueueRoundTrip(benchmark::State& state) {
  application();
  const auto lane = ZarnMediaWorkQueue::Lane(state.range(0));
  ZarnMediaWorkQueue queue;
  int value = 0;
  for (auto _ : state) {
    bool done = false;
    queue.submit([value] { return QVariantMap{{"ok", true}, {"value", value}}; },
                 [&done, &value](const QVariantMap& result) {
                   value = result.value("value").toInt() + 1;
                   done = true;
                 },
                 lane, nullptr);
    // The completion refers to the local `done`, so the iteration must not end before it has run.
    waitUntil(done);
  }
  benchmark::DoNotOptimize(value);
  state.counters["jobs/s"] = benchmark::Counter(double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MediaWorkQueueRoundTrip)
    ->ArgName("lane")
    ->Arg(ZarnMediaWorkQueue::Playback)
    ->Arg(ZarnMediaWorkQueue::Background)
    ->Arg(ZarnMediaWorkQueue::Preload)
    ->Arg(ZarnMediaWorkQueue::Library)
    ->UseRealTime();

void BM_ThreadPoolQueuedInvocationRoundTrip(benchmark::State& state) {
  application();
  QThreadPool pool;
  pool.setMaxThreadCount(int(state.range(0)));
  QObject context;
  int value = 0;
  for (auto _ : state) {
    bool done = false;
    // The worker reads its own copy, `input`; `value` and `done` are touched only in the queued
    // call, on the thread of `context`.
    pool.start([&context, &done, &value, input = value] {
      QVariantMap result{{"ok", true}, {"value", input}};
      QMetaObject::invokeMethod(
          &context,
          [&done, &value, result] {
            value = result.value("value").toInt() + 1;
            done = true;
          },
          Qt::QueuedConnection);
    });
    waitUntil(done);
  }
  benchmark::DoNotOptimize(value);
  state.counters["jobs/s"] = benchmark::Counter(double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThreadPoolQueuedInvocationRoundTrip)->ArgName("threads")->Arg(1)->Arg(2)->UseRealTime();

}  // namespace
