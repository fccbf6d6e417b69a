// Loading a published generation of 500,000 songs through the operator
// state, from the announcement to "Library ready": its `MediaIndex.Publish`
// sample (the import job's wall time) and the whole load, beside the bare
// core import of the same generation. Meanwhile a 1 ms timer on the GUI
// thread makes the core calls the interface makes while the library loads
// (the song count, the revision, a library page of 100 rows read out); the
// longest of those calls is reported (aim: under 16 ms) beside the same
// calls over a loaded library with no load running, with the completion's
// own page query and search ("Library.PageQuery", "Library.OverlaySearch")
// and the longest pause between two turns of the timer, which also holds
// the completion's other work on the GUI thread.
//
// The generation is zarn-indexer's own over a three-file tree, its track
// table then replaced by 500,000 rows (manifest count to match).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include "bench_application.h"
#include "diagnostics/diagnostics_sink.h"
#include "library/index_generation.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/library.h"

using namespace zarn::qtquick;

namespace {

constexpr int kSongs = 500000;
constexpr const char* kWords[] = {"love", "night", "heart", "dance", "fire", "rain", "summer", "dream",
                                  "river", "light", "shadow", "golden", "midnight", "stone", "wild", "blue"};

class LoadProbe : public ZarnQtQuickOperatorState {
 public:
  QString indexStatus() const { return mediaIndexStatusText_; }
  void announce() { onIndexUpdated(QStringLiteral("Keel fuzzy index updated!")); }
  QString indexRoot() const { return indexDirectory(); }
};

bool spinUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMilliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

// A real generation of the indexer under `indexRoot`, grown to kSongs rows.
// Answers the generation folder, empty on failure.
QString writeLargeGeneration(const QString& indexRoot) {
  QTemporaryDir tree;
  for (const char* name : {"Pop/A - One.mp3", "Pop/B - Two.mp3", "Rock/C - Three.mp3"}) {
    const QString path = QDir(tree.path()).filePath(QLatin1String(name));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.putChar('\0');
  }
  QProcess indexer;
  indexer.setStandardOutputFile(QProcess::nullDevice());
  indexer.setStandardErrorFile(QProcess::nullDevice());
  indexer.start(QStringLiteral(ZARN_INDEXER_PROGRAM),
                {QStringLiteral("rebuild"), QStringLiteral("--out"), indexRoot, QStringLiteral("--media-root"),
                 tree.path()});
  if (!indexer.waitForFinished(60000) || indexer.exitCode() != 0) return {};
  const QString generation = resolveCurrentIndexGeneration(indexRoot);
  if (generation.isEmpty()) return {};

  QFile tracks(QDir(generation).filePath(QStringLiteral("tracks.tsv")));
  if (!tracks.open(QIODevice::ReadOnly)) return {};
  const QByteArray header = tracks.readLine();
  tracks.close();
  if (!tracks.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  tracks.write(header);
  // The provider column is there or not, as the indexer wrote it.
  const QString end = header.trimmed().endsWith("provider") ? QStringLiteral("\t\n") : QStringLiteral("\n");
  QByteArray row;
  for (int i = 0; i < kSongs; ++i) {
    row = (QStringLiteral("%1\tdisc %2/Artist %3 - %4 %5 %1.mp3\t\tArtist %3\t%4 %5 %1") + end)
              .arg(i)
              .arg(i / 4000)
              .arg(i % 977)
              .arg(QLatin1String(kWords[i % 16]), QLatin1String(kWords[(i / 16) % 16]))
              .toUtf8();
    tracks.write(row);
  }
  tracks.close();

  QFile manifestFile(QDir(generation).filePath(QStringLiteral("manifest.json")));
  if (!manifestFile.open(QIODevice::ReadOnly)) return {};
  QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
  manifestFile.close();
  manifest.insert(QStringLiteral("tracks"), kSongs);
  if (!manifestFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  manifestFile.write(QJsonDocument(manifest).toJson(QJsonDocument::Compact));
  return generation;
}

// The core calls of the interface while a load runs, each timed.
class GuiThreadProbe {
 public:
  explicit GuiThreadProbe(zarn_core* core) : core_(core) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    longestCall_ = longestPause_ = 0.0;
    calls_ = 0;
    sinceTick_.start();
    timer_.start(1);
  }
  void stop() { timer_.stop(); }
  double longestCall() const { return longestCall_; }
  double longestPause() const { return longestPause_; }
  int calls() const { return calls_; }

 private:
  template <typename Call>
  void timed(Call call) {
    QElapsedTimer timer;
    timer.start();
    call();
    longestCall_ = std::max(longestCall_, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    ++calls_;
  }
  void tick() {
    longestPause_ = std::max(longestPause_, static_cast<double>(sinceTick_.nsecsElapsed()) / 1e6);
    timed([this] { benchmark::DoNotOptimize(zarn_core_song_count(core_)); });
    timed([this] { benchmark::DoNotOptimize(zarn_core_library_revision(core_)); });
    timed([this] {
      const int total = zarn_core_query_library_page(core_, "", (page_++ % 50) * 100, 100, 0, 0, 0, 0, "");
      const int rows = zarn_core_library_page_count(core_);
      for (int n = 0; n < rows; ++n) {
        benchmark::DoNotOptimize(zarn_core_library_page_song_id(core_, n));
        benchmark::DoNotOptimize(zarn_core_library_page_title(core_, n));
        benchmark::DoNotOptimize(zarn_core_library_page_artist(core_, n));
      }
      benchmark::DoNotOptimize(total);
    });
    sinceTick_.start();
  }

  zarn_core* core_;
  QTimer timer_;
  QElapsedTimer sinceTick_;
  double longestCall_ = 0.0;
  double longestPause_ = 0.0;
  int calls_ = 0;
  int page_ = 0;
};

// The longest sample of that name since the sink was cleared.
double longestSample(const char* name) {
  double milliseconds = 0.0;
  for (const auto& sample : performanceSamples())
    if (sample.name == QLatin1String(name)) milliseconds = std::max(milliseconds, sample.milliseconds);
  return milliseconds;
}

// Once per run: the generation lives in the benchmark's own data folder.
QString sharedGeneration() {
  static const QString generation = [] {
    benchApplication();
    const LoadProbe probe;
    return writeLargeGeneration(probe.indexRoot());
  }();
  return generation;
}

// Argument 0: the start-up load into an empty library; 1: a reload over
// the same 500,000 songs (a rebuild that changed nothing).
void BM_LoadThroughOperatorState(benchmark::State& state) {
  benchApplication();
  if (sharedGeneration().isEmpty()) {
    state.SkipWithError("could not write the generation");
    return;
  }
  const bool reload = state.range(0) != 0;
  double publishMs = 0.0, longestCallMs = 0.0, longestPauseMs = 0.0, completionMs = 0.0;
  int songs = 0, calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clearDiagnosticsSink();
    auto operatorState = std::make_unique<LoadProbe>();
    GuiThreadProbe probe(operatorState->core());
    const auto ready = [&] { return operatorState->indexStatus().startsWith(QStringLiteral("Library ready")); };
    if (reload) {
      if (!spinUntil(ready, 120000)) {
        state.SkipWithError(qPrintable(operatorState->indexStatus()));
        return;
      }
      clearDiagnosticsSink();
    }
    probe.start();
    state.ResumeTiming();
    if (reload) operatorState->announce();
    // The start-up load begins on the first turn of the event loop.
    QCoreApplication::processEvents();
    if (!spinUntil([&] { return ready() && !operatorState->mediaIndexing(); }, 120000)) {
      state.SkipWithError(qPrintable(operatorState->indexStatus()));
      return;
    }
    state.PauseTiming();
    // The follow-up work the completion posted runs in the same window.
    spinUntil([] { return false; }, 50);
    probe.stop();
    songs = zarn_core_song_count(operatorState->core());
    publishMs = longestSample("MediaIndex.Publish");
    completionMs = std::max({completionMs, longestSample("Library.PageQuery"), longestSample("Library.OverlaySearch")});
    longestCallMs = std::max(longestCallMs, probe.longestCall());
    longestPauseMs = std::max(longestPauseMs, probe.longestPause());
    calls = probe.calls();
    operatorState.reset();
    state.ResumeTiming();
  }
  state.counters["songs"] = songs;
  state.counters["publish_ms"] = publishMs;
  state.counters["longest_core_call_ms"] = longestCallMs;
  state.counters["completion_core_ms"] = completionMs;
  state.counters["longest_gui_pause_ms"] = longestPauseMs;
  state.counters["gui_core_calls"] = calls;
}
BENCHMARK(BM_LoadThroughOperatorState)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same GUI-thread calls for two seconds over the loaded library, no
// load running.
void BM_GuiCallsWithoutLoad(benchmark::State& state) {
  benchApplication();
  if (sharedGeneration().isEmpty()) {
    state.SkipWithError("could not write the generation");
    return;
  }
  auto operatorState = std::make_unique<LoadProbe>();
  if (!spinUntil([&] { return operatorState->indexStatus().startsWith(QStringLiteral("Library ready")); }, 120000)) {
    state.SkipWithError(qPrintable(operatorState->indexStatus()));
    return;
  }
  spinUntil([] { return false; }, 500);
  GuiThreadProbe probe(operatorState->core());
  double longestCallMs = 0.0;
  for (auto _ : state) {
    probe.start();
    spinUntil([] { return false; }, 2000);
    probe.stop();
    longestCallMs = std::max(longestCallMs, probe.longestCall());
  }
  state.counters["longest_core_call_ms"] = longestCallMs;
  state.counters["gui_core_calls"] = probe.calls();
}
BENCHMARK(BM_GuiCallsWithoutLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The reference: the core's import of the same generation on this thread.
void BM_BareCoreImport(benchmark::State& state) {
  benchApplication();
  const QByteArray generation = sharedGeneration().toUtf8();
  if (generation.isEmpty()) {
    state.SkipWithError("could not write the generation");
    return;
  }
  zarn_core* core = zarn_core_create();
  if (state.range(0) != 0) zarn_core_import_index_generation(core, generation.constData());
  uint32_t songs = 0;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      state.PauseTiming();
      zarn_core_free(core);
      core = zarn_core_create();
      state.ResumeTiming();
    }
    songs = zarn_core_import_index_generation(core, generation.constData());
  }
  zarn_core_free(core);
  state.counters["songs"] = songs;
}
BENCHMARK(BM_BareCoreImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
