// The published rotation rows: refreshPublishedState cold (first refresh,
// every cache empty) and warm (nothing changed; aim under 1 ms) at 200
// singers x 5,000 queued songs and at 10,000 x 100,000, beside one event
// snapshot of the same state (cold aims within 3x of it), and beside the
// least any build of the queue rows as maps must do: one map with the row's
// 20 keys per entry of that snapshot; and one queue edit with the rotation
// refresh it ends with at 200 x 5,000 (aim under 16 ms). Each refresh
// includes the change fan-out it sets off.
#include <benchmark/benchmark.h>

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <map>
#include <memory>

#include "bench_application.h"
#include "state/event_snapshot.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

namespace {

constexpr int kSongs = 2000;

class RowsState : public zarn::qtquick::ZarnQtQuickOperatorState {
 public:
  bool fill(int singers, int entries) {
    for (int n = 0; n < kSongs; ++n) {
      const QByteArray path = "/media/karaoke/" + QByteArray::number(n) + ".mp3";
      const QByteArray title = "Title " + QByteArray::number(n);
      if (zarn_core_add_song(core(), path.constData(), title.constData(), "Artist", "MP3") <= 0) return false;
      mediaDurations_.insert(QString::fromUtf8(path), 180000 + n);
    }
    for (int n = 0; n < singers; ++n) {
      const int id = zarn_core_add_singer(core(), ("Singer " + QByteArray::number(n)).constData());
      if (id <= 0) return false;
      if (n % 7 == 0) singerStates_.insert(id, QStringLiteral("Away"));
      enteredRotationTimes_.insert(id, 1700000000000 + n * 1000);
    }
    for (int n = 0; n < entries; ++n) {
      const int entry = zarn_core_enqueue_for_singer(core(), n % kSongs + 1, n % singers + 1);
      if (entry <= 0) return false;
      queuedAtTimes_.insert(entry, 1700000000000 + n);
    }
    selectedSingerIndex_ = 1;
    refreshPublishedState();
    return queueRows_.size() == entries;
  }
  void refresh() { refreshPublishedState(); }
  // Everything a refresh keeps between runs goes, as before the first one.
  void forget() {
    queueProjectionCache_ = {};
    singerProjectionCache_ = {};
    rotationPlanCache_ = {};
    published_ = {};
    queueRows_.clear();
    queue_.clear();
    singerStateRows_.clear();
    singers_.clear();
    singerRows_.clear();
    selectedSingerQueueRows_.clear();
  }
  // Swaps a singer's first two songs, as a queue edit does, and ends with
  // the rotation refresh.
  void editOnce() {
    zarn_core_move_queue_entry(core(), zarn_core_queue_entry_id(core(), 0), 1);
    refreshRotationProjection(false);
  }
  bool snapshot() {
    const zarn::qtquick::EventSnapshot copy(zarn_core_capture_event_snapshot(core()));
    return copy != nullptr;
  }
  // The queue rows' floor: the snapshot, then per entry its texts as
  // strings and one map holding the row's 20 keys, nothing looked up.
  QVariantList rowMapsAlone() {
    static const QString keys[] = {
        QStringLiteral("actionQueueId"), QStringLiteral("actionQueueIndex"), QStringLiteral("artist"),
        QStringLiteral("cdgPath"),       QStringLiteral("guestName"),        QStringLiteral("id"),
        QStringLiteral("issue"),         QStringLiteral("number"),           QStringLiteral("partners"),
        QStringLiteral("path"),          QStringLiteral("performers"),       QStringLiteral("provider"),
        QStringLiteral("queueIndex"),    QStringLiteral("queuedAt"),         QStringLiteral("singer"),
        QStringLiteral("singerId"),      QStringLiteral("singerKey"),        QStringLiteral("songId"),
        QStringLiteral("title"),         QStringLiteral("venueRegular")};
    const zarn::qtquick::EventSnapshot copy(zarn_core_capture_event_snapshot(core()));
    const int count = static_cast<int>(zarn_event_snapshot_queue_count(copy.get()));
    QVariantList rows;
    rows.reserve(count);
    for (int n = 0; n < count; ++n) {
      zarn_performance_view entry{};
      if (zarn_event_snapshot_queue_entry(copy.get(), n, &entry) == 0) continue;
      const QString singer = QString::fromUtf8(entry.singerName);
      const QString title = QString::fromUtf8(entry.title);
      const QString artist = QString::fromUtf8(entry.artist);
      const QString path = QString::fromUtf8(entry.path);
      const QString cdgPath = QString::fromUtf8(entry.cdgPath);
      const QString provider = QString::fromUtf8(entry.ruzazidProvider);
      const QVariant values[] = {entry.entryId, n,        artist,        cdgPath,      QString(),
                                 entry.entryId, QString(), n + 1,        QVariantList(), path,
                                 singer,        provider, n,             0.0,          singer,
                                 entry.singerId, singer,  entry.songId,  title,        false};
      std::map<QString, QVariant> row;
      for (size_t k = 0; k < std::size(keys); ++k) row.emplace_hint(row.end(), keys[k], values[k]);
      rows.append(QVariantMap(std::move(row)));
    }
    return rows;
  }
};

std::unique_ptr<RowsState> filledState(benchmark::State& state) {
  benchApplication();
  auto operatorState = std::make_unique<RowsState>();
  if (operatorState->fill(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) return operatorState;
  state.SkipWithError("could not fill the event");
  return nullptr;
}

void BM_RefreshPublishedStateCold(benchmark::State& state) {
  auto operatorState = filledState(state);
  if (!operatorState) return;
  for (auto _ : state) {
    state.PauseTiming();
    operatorState->forget();
    state.ResumeTiming();
    operatorState->refresh();
  }
}

void BM_RefreshPublishedStateWarm(benchmark::State& state) {
  auto operatorState = filledState(state);
  if (!operatorState) return;
  for (auto _ : state) operatorState->refresh();
}

// The reference: one event snapshot of the same state.
void BM_EventSnapshot(benchmark::State& state) {
  auto operatorState = filledState(state);
  if (!operatorState) return;
  for (auto _ : state) benchmark::DoNotOptimize(operatorState->snapshot());
}

void BM_RowMapsAlone(benchmark::State& state) {
  auto operatorState = filledState(state);
  if (!operatorState) return;
  for (auto _ : state) benchmark::DoNotOptimize(operatorState->rowMapsAlone());
}

void BM_OneQueueEdit(benchmark::State& state) {
  auto operatorState = filledState(state);
  if (!operatorState) return;
  for (auto _ : state) operatorState->editOnce();
}

void nights(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"singers", "queue"})->Args({200, 5000})->Args({10000, 100000})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_RefreshPublishedStateCold)->Apply(nights);
BENCHMARK(BM_RefreshPublishedStateWarm)->Apply(nights);
BENCHMARK(BM_EventSnapshot)->Apply(nights);
BENCHMARK(BM_RowMapsAlone)->Apply(nights);
BENCHMARK(BM_OneQueueEdit)->ArgNames({"singers", "queue"})->Args({200, 5000})->Unit(benchmark::kMillisecond);
