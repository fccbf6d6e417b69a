// The rotation plan, rebuilt every second while a song plays, at 10,000
// singers with a song each (aim: under 2 ms), beside the rotation step
// alone that it reads. While playing, each rebuild follows a second of the
// song, so every waiting singer's estimate changes.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_application.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

namespace {

constexpr int kSingers = 10000;

class PlanState : public zarn::qtquick::ZarnQtQuickOperatorState {
 public:
  // The rows come from the real refresh: singer rows with every key the
  // plan copies.
  bool fill(bool playing) {
    int firstEntry = 0;
    for (int n = 0; n < kSingers; ++n) {
      const QByteArray path = "/media/karaoke/" + QByteArray::number(n) + ".mp3";
      const int song = zarn_core_add_song(core(), path.constData(), "Title", "Artist", "MP3");
      const int id = zarn_core_add_singer(core(), QByteArray::number(n).constData());
      const int entry = zarn_core_enqueue_for_singer(core(), song, id);
      if (song <= 0 || entry <= 0) return false;
      if (firstEntry == 0) firstEntry = entry;
      if (n % 9 == 0) singerStates_.insert(id, QStringLiteral("Away"));
      mediaDurations_.insert(QString::fromUtf8(path), 180000 + n);
      enteredRotationTimes_.insert(id, 1700000000000 + n * 1000);
    }
    ++durationsRevision_;
    if (playing) {
      zarn_core_activate_queue_entry(core(), firstEntry);
      zarn_core_play(core());
    }
    refreshPublishedState();
    QVariantList history;
    for (int n = 0; n < kSingers; ++n)
      history.append(QVariantMap{{QStringLiteral("singerId"), zarn_core_singer_id(core(), n)},
                                 {QStringLiteral("playedAt"), 1.7e9 + n}});
    historyRows_ = history;
    if (playing) {
      playbackDurationMilliseconds_ = 200000;
      playbackPositionMilliseconds_ = 90000;
    }
    return singerStateRows_.size() == kSingers && playbackStatus_ == (playing ? "playing" : "stopped");
  }
  QVariantList plan() { return buildRotationPlan(); }
  // A second of the song goes by, as between two rebuilds while it plays.
  void tick() {
    playbackPositionMilliseconds_ += 1000;
    if (playbackPositionMilliseconds_ >= playbackDurationMilliseconds_) playbackPositionMilliseconds_ = 0;
  }
  int step() const { return computeRotationStep().nextSingerId; }
};

void BM_BuildRotationPlan(benchmark::State& state) {
  benchApplication();
  auto operatorState = std::make_unique<PlanState>();
  if (!operatorState->fill(state.range(0) != 0)) {
    state.SkipWithError("could not fill the event");
    return;
  }
  const bool playing = state.range(0) != 0;
  for (auto _ : state) {
    if (playing) operatorState->tick();
    benchmark::DoNotOptimize(operatorState->plan());
  }
}

void BM_RotationStepAlone(benchmark::State& state) {
  benchApplication();
  auto operatorState = std::make_unique<PlanState>();
  if (!operatorState->fill(false)) {
    state.SkipWithError("could not fill the event");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(operatorState->step());
}

}  // namespace

BENCHMARK(BM_BuildRotationPlan)->ArgName("playing")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotationStepAlone)->Unit(benchmark::kMillisecond);
