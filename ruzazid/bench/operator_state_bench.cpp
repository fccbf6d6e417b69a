// The operator state on the interface thread at the largest night: the
// change fan-out with 100,000 queue rows and 10,000 singer rows when nothing
// changed (aim: under 0.1 ms) and when one row changed (aim: under 16 ms),
// beside one element-wise comparison of the same lists; and construction up
// to the first turn of the event loop (aim: under 250 ms).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

#include "bench_application.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace {

constexpr int kQueueRows = 100000;
constexpr int kSingerRows = 10000;

// The first construction in the process loads the media plugins: the cold
// start that an operator sees, kept apart from the warm repeats.
double coldConstructionMilliseconds = -1.0;

template <typename State>
std::unique_ptr<State> constructToFirstTurn() {
  QElapsedTimer timer;
  timer.start();
  auto operatorState = std::make_unique<State>();
  bool turned = false;
  QTimer::singleShot(0, [&turned] { turned = true; });
  while (!turned) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (coldConstructionMilliseconds < 0) coldConstructionMilliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  return operatorState;
}

class FanOutState : public zarn::qtquick::ZarnQtQuickOperatorState {
 public:
  void fill() {
    queueRows_.reserve(kQueueRows);
    queue_.reserve(kQueueRows);
    for (int i = 0; i < kQueueRows; ++i) {
      const QString title = QStringLiteral("Song %1").arg(i);
      const QString singer = QStringLiteral("Singer %1").arg(i % kSingerRows);
      queueRows_.append(QVariantMap{{QStringLiteral("queueIndex"), i},
                                    {QStringLiteral("queueId"), i + 1},
                                    {QStringLiteral("singerId"), i % kSingerRows + 1},
                                    {QStringLiteral("singer"), singer},
                                    {QStringLiteral("title"), title},
                                    {QStringLiteral("artist"), QStringLiteral("Artist %1").arg(i % 977)},
                                    {QStringLiteral("path"), QStringLiteral("/media/karaoke/%1.cdg").arg(i)},
                                    {QStringLiteral("durationText"), QStringLiteral("3:45")}});
      queue_.append(singer + QStringLiteral(": ") + title);
    }
    for (int i = 0; i < kSingerRows; ++i) {
      singerRows_.append(QVariantMap{{QStringLiteral("coreIndex"), i},
                                     {QStringLiteral("singerId"), i + 1},
                                     {QStringLiteral("name"), QStringLiteral("Singer %1").arg(i)},
                                     {QStringLiteral("state"), QStringLiteral("Ready")},
                                     {QStringLiteral("queuedCount"), kQueueRows / kSingerRows}});
    }
  }

  void publish() { emit changed(); }

  // The published rows with their last row replaced, as a rebuild that
  // changed one song leaves them.
  void changeLastRow(int serial) {
    QVariantList rows = queueRows_;
    QVariantMap last = rows.constLast().toMap();
    last.insert(QStringLiteral("title"), QStringLiteral("Changed %1").arg(serial));
    rows.last() = last;
    queueRows_ = std::move(rows);
  }

  const QVariantList& rows() const { return queueRows_; }
};

void BM_FanOutUnchanged(benchmark::State& state) {
  benchApplication();
  auto operatorState = constructToFirstTurn<FanOutState>();
  operatorState->fill();
  operatorState->publish();
  for (auto _ : state) operatorState->publish();
}

void BM_FanOutOneChangedRow(benchmark::State& state) {
  benchApplication();
  auto operatorState = constructToFirstTurn<FanOutState>();
  operatorState->fill();
  operatorState->publish();
  int serial = 0;
  for (auto _ : state) {
    state.PauseTiming();
    operatorState->changeLastRow(++serial);
    state.ResumeTiming();
    operatorState->publish();
  }
}

// The reference: the same two lists compared element by element.
void BM_ElementwiseComparison(benchmark::State& state) {
  benchApplication();
  auto operatorState = constructToFirstTurn<FanOutState>();
  operatorState->fill();
  const QVariantList published = operatorState->rows();
  operatorState->changeLastRow(1);
  const QVariantList changed = operatorState->rows();
  for (auto _ : state) benchmark::DoNotOptimize(published == changed);
}

void BM_ConstructionToFirstEventLoopTurn(benchmark::State& state) {
  benchApplication();
  for (auto _ : state) {
    auto operatorState = constructToFirstTurn<zarn::qtquick::ZarnQtQuickOperatorState>();
    state.PauseTiming();
    operatorState.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["cold_ms"] = coldConstructionMilliseconds;
}

}  // namespace

BENCHMARK(BM_FanOutUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FanOutOneChangedRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementwiseComparison)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstructionToFirstEventLoopTurn)->Unit(benchmark::kMillisecond);
