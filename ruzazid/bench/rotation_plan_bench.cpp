// The rotation plan, rebuilt every second while a song plays, at 10,000
// singers with a song each (aim: under 2 ms), beside the rotation step
// alone that it reads. While playing, each rebuild follows a second of the
// song, so every waiting singer's estimate changes; beside it, the least a
// list of row maps allows then: each waiting singer's last row copied with
// its new estimate, while the published list still holds the old rows.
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
  // The estimates' floor: every row whose estimate moved becomes a new map,
  // a copy of the last one with one value changed; the last one goes as
  // its copy is made, as the plan's own rows do.
  static QVariantList estimatesAlone(QVariantList& kept, const QList<qint64>& waits, qint64 shift) {
    static const QString waitKey = QStringLiteral("nextWaitMilliseconds");
    QVariantList rows;
    rows.reserve(kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
      if (waits.at(i) >= 0) {
        QVariantMap row = kept.at(i).toMap();
        row.insert(waitKey, waits.at(i) - shift);
        kept[i] = QVariant(std::move(row));
      }
      rows.append(kept.at(i));
    }
    return rows;
  }
};

std::unique_ptr<PlanState> filledState(benchmark::State& state, bool playing) {
  benchApplication();
  auto operatorState = std::make_unique<PlanState>();
  if (operatorState->fill(playing)) return operatorState;
  state.SkipWithError("could not fill the event");
  return nullptr;
}

void BM_BuildRotationPlan(benchmark::State& state) {
  const bool playing = state.range(0) != 0;
  auto operatorState = filledState(state, playing);
  if (!operatorState) return;
  // The published list holds the last plan until the next replaces it.
  QVariantList published;
  for (auto _ : state) {
    if (playing) operatorState->tick();
    published = operatorState->plan();
  }
}

void BM_PlanEstimatesAlone(benchmark::State& state) {
  auto operatorState = filledState(state, true);
  if (!operatorState) return;
  QVariantList kept = operatorState->plan();
  QVariantList published = kept;
  QList<qint64> waits;
  for (const QVariant& row : std::as_const(published))
    waits.append(row.toMap().value(QStringLiteral("nextWaitMilliseconds")).toLongLong());
  qint64 shift = 0;
  for (auto _ : state) published = PlanState::estimatesAlone(kept, waits, shift += 1000);
}

void BM_RotationStepAlone(benchmark::State& state) {
  auto operatorState = filledState(state, false);
  if (!operatorState) return;
  for (auto _ : state) benchmark::DoNotOptimize(operatorState->step());
}

}  // namespace

BENCHMARK(BM_BuildRotationPlan)->ArgName("playing")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanEstimatesAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotationStepAlone)->Unit(benchmark::kMillisecond);
