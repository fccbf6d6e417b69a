// Undo and redo on the interface thread at the largest night, 10,000
// singers and 100,000 queued songs (aim: under 5 ms each, the published
// rows' rebuild not counted), beside the core's own undo and redo of the
// same step.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_application.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/history.h"
#include "zarn/rotation.h"

namespace {

constexpr int kSingers = 10000;
constexpr int kQueueEntries = 100000;
constexpr int kSongs = 2000;

// Holds a full night with exactly one action committed after the timeline reset, so undo and redo
// can go back and forth over that same step.
class TimelineState : public zarn::qtquick::ZarnQtQuickOperatorState {
 public:
  bool fill() {
    for (int n = 0; n < kSongs; ++n) {
      const QByteArray path = "/media/karaoke/" + QByteArray::number(n) + ".mp3";
      if (zarn_core_add_song(core(), path.constData(), "Title", "Artist", "MP3") <= 0) return false;
    }
    for (int n = 0; n < kSingers; ++n) {
      const int id = zarn_core_add_singer(core(), QByteArray::number(n).constData());
      singerStates_.insert(id, (n % 7 == 0) ? QStringLiteral("Away") : QStringLiteral("Ready"));
    }
    for (int n = 0; n < kQueueEntries; ++n) {
      // Song and singer ids are written as index + 1, which relies on a new core numbering both
      // from 1 in order. Each benchmark builds its own state, so the core is new here.
      const int entry = zarn_core_enqueue_for_singer(core(), n % kSongs + 1, n % kSingers + 1);
      if (entry <= 0) return false;
      queuedAtTimes_.insert(entry, 1700000000000 + n);
    }
    // Comes after the bulk fill and before the one action, so the move below is the step that undo
    // meets.
    resetSessionTimeline();
    selectedSingerIndex_ = kSingers - 1;
    // The step undone and redone: the last singer moves to the top.
    if (!beginTimelineAction()) return false;
    zarn_core_move_singer_before(core(), zarn_core_singer_id(core(), kSingers - 1), zarn_core_singer_id(core(), 0));
    // The selection follows the moved singer, from index 9,999 before the action to 0 before the
    // commit.
    selectedSingerIndex_ = 0;
    return commitTimelineAction(QStringLiteral("Move singer"));
  }
  void step(bool forward) { forward ? redo() : undo(); }
  // The step alone, and the refresh it ends with.
  bool applyStep(bool forward) { return applyTimelineStep(forward); }
  void publish() { publishTimelineStep(); }
  bool coreStep(bool forward) { return (forward ? zarn_core_redo(core()) : zarn_core_undo(core())) != 0; }
  bool lastStepDone() const {
    return status_.startsWith(QStringLiteral("Undid")) || status_.startsWith(QStringLiteral("Redid"));
  }
};

std::unique_ptr<TimelineState> filledState(benchmark::State& state) {
  benchApplication();
  auto operatorState = std::make_unique<TimelineState>();
  if (operatorState->fill()) return operatorState;
  state.SkipWithError("could not fill the event");
  return nullptr;
}

// Every iteration starts and ends with the move applied. For redo, an untimed undo comes first;
// for undo, an untimed redo comes last. Only applyStep() runs while the clock does.
void runStep(benchmark::State& state, bool forward) {
  auto operatorState = filledState(state);
  if (!operatorState) return;
  for (auto _ : state) {
    if (forward) {
      state.PauseTiming();
      operatorState->step(false);
      state.ResumeTiming();
    }
    const bool refresh = operatorState->applyStep(forward);
    state.PauseTiming();
    if (refresh) operatorState->publish();
    // Has to be checked before the restoring step below, which would leave its own status in place
    // of the measured one.
    if (!operatorState->lastStepDone()) {
      state.SkipWithError(("the step was refused: " + operatorState->status().toStdString()).c_str());
      break;
    }
    if (!forward) operatorState->step(true);
    state.ResumeTiming();
  }
}

// The reference: the core alone takes the same step back and forth.
void BM_CoreUndoRedoAlone(benchmark::State& state) {
  auto operatorState = filledState(state);
  if (!operatorState) return;
  for (auto _ : state) {
    // The redo runs only if the undo succeeded.
    if (!operatorState->coreStep(false) || !operatorState->coreStep(true)) state.SkipWithError("refused");
  }
  // An iteration is two steps, so 100 iterations count as 200; the inverted rate divides the
  // measured time by that number.
  state.counters["per_step_ms"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UndoAtLargestNight(benchmark::State& state) { runStep(state, false); }
void BM_RedoAtLargestNight(benchmark::State& state) { runStep(state, true); }

}  // namespace

BENCHMARK(BM_CoreUndoRedoAlone)->Unit(benchmark::kMillisecond);
// There is no manual time here: the pauses in runStep() keep the refresh and the restoring step
// out.
BENCHMARK(BM_UndoAtLargestNight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoAtLargestNight)->Unit(benchmark::kMillisecond);
