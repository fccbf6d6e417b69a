// Rotation edits at the largest night, 10,000 singers and 100,000 queued
// songs: moving or removing 1,000 selected entries and deleting 1,000
// singers through the operator state, the rows' refresh not counted, each
// beside the same core calls in a plain loop (aim: within 2x). And the
// duplicate-song rule for 100 songs over 100,000 entries and 100,000
// performances (aim: under 5 ms).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <memory>

#include "bench_application.h"
#include "diagnostics/diagnostics_sink.h"
#include "library/duplicate_queue_songs.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/history.h"
#include "zarn/rotation.h"

namespace {

constexpr int kSingers = 10000;
constexpr int kQueueEntries = 100000;
constexpr int kSongs = 2000;
// Divides both kSingers and kQueueEntries, so the selections below step by whole strides of 10 and
// 100 and stay inside the id lists.
constexpr int kSelected = 1000;

// One state serves the move, remove and delete benchmarks. Each iteration changes the event, so
// fill() rebuilds the same night afterwards. The two id lists turn a position in that night into
// the id the core gave out for it.
class NightState : public zarn::qtquick::ZarnQtQuickOperatorState {
 public:
  // Returns false as soon as a song or an entry is refused. Singers take turns in the queue:
  // singer n holds entries n, n + 10,000, n + 20,000 and so on, ten in all.
  bool fill() {
    // Songs go in only while the core has none, so a refill does not add the same paths again.
    if (zarn_core_song_count(core()) == 0) {
      for (int n = 0; n < kSongs; ++n) {
        const QByteArray path = "/media/karaoke/" + QByteArray::number(n) + ".mp3";
        if (zarn_core_add_song(core(), path.constData(), "Title", "Artist", "MP3") <= 0) return false;
      }
    }
    zarn_core_reset_event(core());
    resetSessionTimeline();
    // Both maps are keyed by ids of the event just reset, so they are emptied before new ids
    // arrive.
    singerStates_.clear();
    queuedAtTimes_.clear();
    singerIds.clear();
    for (int n = 0; n < kSingers; ++n) singerIds.append(zarn_core_add_singer(core(), QByteArray::number(n).constData()));
    entryIds.clear();
    for (int n = 0; n < kQueueEntries; ++n) {
      const int entry = zarn_core_enqueue_for_singer(core(), zarn_core_song_id(core(), n % kSongs),
                                                     singerIds.at(n % kSingers));
      if (entry <= 0) return false;
      entryIds.append(entry);
      queuedAtTimes_.insert(entry, 1700000000000 + n);
    }
    selectedSingerIndex_ = 0;
    // Publishes rows for the new event here, outside the timed part, so the next operation starts
    // from rows that match the core.
    refreshPublishedState();
    return true;
  }
  // Every 100th entry, and every 10th singer.
  QVariantList selectedEntries() const {
    QVariantList ids;
    // Entry n * 100 belongs to singer n * 100 % 10,000, so the selection is all ten entries of 100
    // singers, not one entry from each of 1,000.
    for (int n = 0; n < kSelected; ++n) ids.append(entryIds.at(n * (kQueueEntries / kSelected)));
    return ids;
  }
  QVariantList selectedSingers() const {
    QVariantList ids;
    for (int n = 0; n < kSelected; ++n) ids.append(singerIds.at(n * (kSingers / kSelected)));
    return ids;
  }
  QString lastStatus() const { return status_; }

  QList<int> singerIds;
  QList<int> entryIds;
};

// The event is refilled on every call, so a benchmark does not inherit what the one before it
// left. If the fill fails the run is marked as skipped and the caller's timed loop does not start,
// though the reference is still returned.
NightState& night(benchmark::State& state) {
  benchApplication();
  static std::unique_ptr<NightState> instance;
  if (!instance) instance = std::make_unique<NightState>();
  if (!instance->fill()) state.SkipWithError("could not fill the event");
  return *instance;
}

// The refreshes an operation ran, read back from the timing samples it left.
double refreshMilliseconds() {
  // Adds up whatever matching samples are present, so the samples must be cleared before the
  // operation being measured.
  double total = 0;
  for (const auto& sample : zarn::qtquick::performanceSamples())
    if (sample.name == QLatin1String("Refresh.RotationOwnerThread") ||
        sample.name == QLatin1String("Refresh.OwnerThread"))
      total += sample.milliseconds;
  return total;
}

// The status text tells whether the operation worked: it must begin with `expected`, or the
// benchmark stops, so a refusal is not reported as a very fast run.
template <typename Operation>
void timeOperation(benchmark::State& state, Operation&& operation, const char* expected) {
  NightState& s = night(state);
  for (auto _ : state) {
    zarn::qtquick::clearDiagnosticsSink();
    QElapsedTimer timer;
    timer.start();
    operation(s);
    const double elapsed = timer.nsecsElapsed() / 1e6;
    // Both terms are in milliseconds and SetIterationTime takes seconds: 12 ms elapsed with 8 ms
    // of refresh gives 0.004.
    state.SetIterationTime((elapsed - refreshMilliseconds()) / 1000.0);
    if (!s.lastStatus().startsWith(QLatin1String(expected))) {
      state.SkipWithError(("refused: " + s.lastStatus().toStdString()).c_str());
      break;
    }
    if (!s.fill()) state.SkipWithError("could not fill the event");
  }
}

// `calls` returns the sum of the core's results, compared here with half the selection: below 500
// the run ends as refused. The refill follows SetIterationTime, so it is not counted.
template <typename Calls>
void timeCoreCalls(benchmark::State& state, Calls&& calls) {
  NightState& s = night(state);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const int done = calls(s);
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    if (done < kSelected / 2) {
      state.SkipWithError("the core refused the calls");
      break;
    }
    if (!s.fill()) state.SkipWithError("could not fill the event");
  }
}

void BM_MoveSelectedEntries(benchmark::State& state) {
  // The selection is built inside the timed lambda, as it is in the core loops, so its cost falls
  // on both sides of the comparison.
  timeOperation(state, [](NightState& s) { s.moveQueueEntries(s.selectedEntries(), 1); }, "Moved");
}
void BM_MoveSelectedEntriesCoreLoop(benchmark::State& state) {
  timeCoreCalls(state, [](NightState& s) {
    int done = 0;
    const QVariantList ids = s.selectedEntries();
    // Goes from back to front, so an entry moves down only after the selected entries behind it
    // have moved.
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) done += zarn_core_move_queue_entry(s.core(), it->toInt(), 1);
    return done;
  });
}

void BM_RemoveSelectedEntries(benchmark::State& state) {
  timeOperation(state, [](NightState& s) { s.removeQueueEntries(s.selectedEntries()); }, "Removed");
}
void BM_RemoveSelectedEntriesCoreLoop(benchmark::State& state) {
  timeCoreCalls(state, [](NightState& s) {
    int done = 0;
    // The range is a temporary list of ids that lives until the loop ends, so removing entries
    // from the core does not disturb the walk.
    for (const QVariant& id : s.selectedEntries()) done += zarn_core_remove_queue_entry(s.core(), id.toInt());
    return done;
  });
}

void BM_DeleteSelectedSingers(benchmark::State& state) {
  timeOperation(state, [](NightState& s) { s.deleteSingers(s.selectedSingers()); }, "Deleted");
}
void BM_DeleteSelectedSingersCoreLoop(benchmark::State& state) {
  timeCoreCalls(state, [](NightState& s) {
    int done = 0;
    for (const QVariant& id : s.selectedSingers()) done += zarn_core_delete_singer(s.core(), id.toInt());
    return done;
  });
}

// 100 songs for one singer over 100,000 queued songs and 100,000
// performances; a quarter of them are duplicates.
void BM_DuplicateGuard(benchmark::State& state) {
  zarn_core* core = zarn_core_create();
  for (int n = 0; n < kSongs; ++n) {
    const QByteArray path = "/media/karaoke/" + QByteArray::number(n) + ".mp3";
    zarn_core_add_song(core, path.constData(), "Title", "Artist", "MP3");
  }
  QList<int> singers;
  for (int n = 0; n < kSingers; ++n) singers.append(zarn_core_add_singer(core, QByteArray::number(n).constData()));
  for (int n = 0; n < 100000; ++n) {
    const int entry = zarn_core_enqueue_for_singer(core, zarn_core_song_id(core, n % kSongs), singers.at(n % kSingers));
    // Each entry is activated and advanced past before the next is queued. A failure leaves only
    // this loop; the measured loop is then skipped and the core is still freed at the end.
    if (zarn_core_activate_queue_entry(core, entry) != 1 || zarn_core_advance(core) != 1) {
      state.SkipWithError("could not fill the history");
      break;
    }
  }
  // The step of 7 shares no factor with 2,000, so every song is queued, 50 times each.
  for (int n = 0; n < kQueueEntries; ++n)
    zarn_core_enqueue_for_singer(core, zarn_core_song_id(core, (n * 7) % kSongs), singers.at(n % kSingers));
  QList<int> asked;
  // The highest index is 99 * 13 = 1,287, below 2,000, so nothing wraps and the 100 songs are
  // distinct.
  for (int n = 0; n < 100; ++n) asked.append(zarn_core_song_id(core, n * 13 % kSongs));
  int found = 0;
  for (auto _ : state) {
    const auto check = zarn::qtquick::findDuplicateQueueSongs(core, asked, singers.at(7), true);
    found = check.duplicateCount;
    benchmark::DoNotOptimize(found);
  }
  state.counters["duplicates"] = found;
  zarn_core_free(core);
}

}  // namespace

// Manual time makes the library report what SetIterationTime was given. The iteration count is
// fixed because each iteration also pays for an uncounted refill of the whole night.
BENCHMARK(BM_MoveSelectedEntriesCoreLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MoveSelectedEntries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RemoveSelectedEntriesCoreLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RemoveSelectedEntries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DeleteSelectedSingersCoreLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteSelectedSingers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DuplicateGuard)->Unit(benchmark::kMillisecond);
