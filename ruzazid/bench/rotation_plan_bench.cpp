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
  bool fill(bool playing) {
    const int song = zarn_core_add_song(core(), "/media/karaoke/one.mp3", "Title", "Artist", "MP3");
    if (song <= 0) return false;
    int firstEntry = 0;
    for (int n = 0; n < kSingers; ++n) {
      const int id = zarn_core_add_singer(core(), QByteArray::number(n).constData());
      const int entry = zarn_core_enqueue_for_singer(core(), song, id);
      if (entry <= 0) return false;
      if (firstEntry == 0) firstEntry = entry;
      const QString path = QStringLiteral("/media/karaoke/%1.mp3").arg(n);
      queueRows_.append(QVariantMap{{QStringLiteral("id"), entry}, {QStringLiteral("singerId"), id},
                                    {QStringLiteral("path"), path}});
      singerStateRows_.append(QVariantMap{{QStringLiteral("id"), id},
                                          {QStringLiteral("name"), QString::number(n)},
                                          {QStringLiteral("state"), n % 9 == 0 ? QStringLiteral("Away")
                                                                                : QStringLiteral("Ready")}});
      if (n % 9 == 0) singerStates_.insert(id, QStringLiteral("Away"));
      mediaDurations_.insert(path, 180000 + n);
      enteredRotationTimes_.insert(id, 1700000000000 + n * 1000);
      historyRows_.append(QVariantMap{{QStringLiteral("singerId"), id}, {QStringLiteral("playedAt"), 1.7e9 + n}});
    }
    if (playing) {
      zarn_core_activate_queue_entry(core(), firstEntry);
      zarn_core_play(core());
      currentPath_ = QString::fromUtf8(zarn_core_current_path(core()));
      playbackStatus_ = QStringLiteral("playing");
      playbackDurationMilliseconds_ = 200000;
      playbackPositionMilliseconds_ = 90000;
    } else {
      playbackStatus_ = QStringLiteral("stopped");
    }
    return true;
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
