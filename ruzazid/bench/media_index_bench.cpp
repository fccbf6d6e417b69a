// The media index from the operator state's side. A rebuild of a
// 100,000-file tree through the controller up to "Library ready", beside
// `zarn-indexer rebuild` of the same tree alone plus the bare core import of
// its generation (aim: within 1.1x of their sum); 10,000 PROGRESS lines
// through the controller (µs each); the common-cache build through the
// controller at 100,000 and 500,000 songs beside the core's own unsliced
// build (aim: within 1.2x), with the longest GUI-thread copy slice (aim:
// under 16 ms).
//
// The tree is made once under the temporary folder and kept between runs
// (zarn-ruzazid-bench-tree-100000).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "bench_application.h"
#include "diagnostics/diagnostics_sink.h"
#include "library/index_generation.h"
#include "library/zarn_common_cache_controller.h"
#include "library/zarn_indexer_controller.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/common_cache.h"
#include "zarn/core.h"
#include "zarn/library.h"

using namespace zarn::qtquick;

namespace {

// Times media indexing on two tracks, each with a plainer reference. The rebuild pair scans one
// generated folder tree on disk, first through the whole operator state and then through the bare
// indexer and core import; the cache pair works on in-memory libraries kept until the process
// ends, so both sides see the same songs. Controllers answer through the Qt event loop, so their
// benchmarks start the work and pump events until a flag or status changes, while the references
// call the process or the core directly and block. Preparation and teardown sit largely between
// PauseTiming and ResumeTiming.
constexpr const char* kWords[] = {"love", "night", "heart", "dance", "fire", "rain", "summer", "dream",
                                  "river", "light", "shadow", "golden", "midnight", "stone", "wild", "blue"};

// 100,000 entries, 40 to a folder: four in five one-byte MP3s the scan
// takes by their extension, one in five a cover image it ignores.
QString mediaTree() {
  const QString root = QDir::temp().filePath(QStringLiteral("zarn-ruzazid-bench-tree-100000"));
  // The marker is written last, so a tree without it was interrupted and is made again from
  // nothing. It records no layout: after a change to the names or counts below, an old tree would
  // still be taken as complete unless the folder name changes too.
  if (QFile::exists(QDir(root).filePath(QStringLiteral(".complete")))) return root;
  QDir(root).removeRecursively();
  QString folder;
  for (int i = 0; i < 100000; ++i) {
    if (i % 40 == 0) {
      // A hundred volumes make a disc: file 4,040 goes to "disc 1/volume 101" (4040 / 4000 and
      // 4040 / 40). The whole tree has 25 discs and 2,500 volumes.
      folder = QDir(root).filePath(QStringLiteral("disc %1/volume %2").arg(i / 4000).arg(i / 40));
      QDir().mkpath(folder);
    }
    // File 35 becomes "Artist 35 - dance heart 35.mp3": word 35 % 16 = 3, then word 35 / 16 = 2.
    // The closing number keeps names unique once artists and words repeat. Of the 100,000 files,
    // 80,000 are songs.
    const QString name = i % 5 == 4 ? QStringLiteral("cover %1.jpg").arg(i)
                                    : QStringLiteral("Artist %1 - %2 %3 %4.mp3")
                                          .arg(i % 977)
                                          .arg(QLatin1String(kWords[i % 16]))
                                          .arg(QLatin1String(kWords[(i / 16) % 16]))
                                          .arg(i);
    QFile file(QDir(folder).filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.putChar('\0');
  }
  QFile marker(QDir(root).filePath(QStringLiteral(".complete")));
  if (marker.open(QIODevice::WriteOnly)) marker.close();
  return root;
}

// Runs the event loop until `done` holds or the time is up, sleeping
// between events as the application does (a busy loop would take a core
// from the indexer).
bool spinUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
  QElapsedTimer timer;
  timer.start();
  // WaitForMoreEvents blocks until something arrives, so without this 2 ms timer a quiet spell
  // would keep both the condition and the time limit from being looked at again.
  QTimer wake;
  wake.start(2);
  while (!done()) {
    if (timer.elapsed() > timeoutMilliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Derives from the operator state to reach its status text, which tells the benchmark when
// start-up has settled and whether a rebuild succeeded.
class BenchState : public ZarnQtQuickOperatorState {
 public:
  QString indexStatus() const { return mediaIndexStatusText_; }
};

void BM_RebuildThroughOperatorState(benchmark::State& state) {
  benchApplication();
  // BM_ProgressLines points the same variable at its own script, so the value is set here and not
  // left to whichever benchmark ran before.
  qputenv("ZARN_INDEXER_BIN", ZARN_INDEXER_PROGRAM);
  const QString tree = mediaTree();
  int songs = 0;
  double importMs = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto operatorState = std::make_unique<BenchState>();
    // Start-up has to settle on one of these two texts first, while the clock is stopped, or its
    // work would be counted in the rebuild.
    spinUntil([&] { return operatorState->indexStatus().startsWith(QStringLiteral("No saved")) ||
                           operatorState->indexStatus().startsWith(QStringLiteral("Library ready")); },
              60000);
    operatorState->addMediaFolderSource(tree);
    state.ResumeTiming();
    operatorState->rebuildActiveMediaFolders(false);
    // Indexing also stops when it fails, so the end of the wait alone proves nothing; the status
    // text decides, and becomes the error message if it is not the ready one.
    if (!spinUntil([&] { return !operatorState->mediaIndexing(); }, 600000) ||
        !operatorState->indexStatus().startsWith(QStringLiteral("Library ready"))) {
      state.SkipWithError(qPrintable(operatorState->indexStatus()));
      return;
    }
    state.PauseTiming();
    songs = zarn_core_song_count(operatorState->core());
    // There is no break, so if several samples carry this name the last in the list is kept.
    for (const auto& sample : performanceSamples())
      if (sample.name == QLatin1String("MediaIndex.Publish")) importMs = sample.milliseconds;
    // The state goes before its cache folder is deleted, so the files are not removed under a live
    // object. Without the deletion the next iteration could start from the index this one saved.
    operatorState.reset();
    QDir(QDir(qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT")).filePath(QStringLiteral("cache"))).removeRecursively();
    state.ResumeTiming();
  }
  state.counters["songs"] = songs;
  state.counters["import_ms"] = importMs;
}
// Real time, because the scan runs in a child process whose work would not show in this thread's
// CPU time.
BENCHMARK(BM_RebuildThroughOperatorState)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The reference: the indexer alone, then the core's import of what it
// published, in the same run; argument 1 runs the indexer in the control
// mode the controller starts it in.
void BM_IndexerRebuildPlusCoreImport(benchmark::State& state) {
  benchApplication();
  const QString tree = mediaTree();
  int songs = 0;
  double importMs = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir root;
    zarn_core* core = zarn_core_create();
    state.ResumeTiming();
    QProcess indexer;
    // Output is thrown away so that this process spends nothing on reading it; handling the
    // indexer's lines remains a cost of the controller's side alone.
    indexer.setStandardOutputFile(QProcess::nullDevice());
    indexer.setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("rebuild"), QStringLiteral("--out"), root.path(),
                          QStringLiteral("--media-root"), tree};
    // With the control mode the controller uses (its input stays open).
    if (state.range(0) != 0) arguments.insert(1, QStringLiteral("--stdin-control"));
    indexer.start(QStringLiteral(ZARN_INDEXER_PROGRAM), arguments);
    // Blocks without an event loop. The core is a plain handle, so the failure path has to free it
    // before returning.
    if (!indexer.waitForFinished(600000) || indexer.exitCode() != 0) {
      state.SkipWithError("zarn-indexer rebuild failed");
      zarn_core_free(core);
      return;
    }
    QElapsedTimer import;
    import.start();
    // Finding the current generation counts towards the import time. That time lies inside the
    // measured iteration, so import_ms is a share of the result and not an addition to it.
    const QByteArray generation = resolveCurrentIndexGeneration(root.path()).toUtf8();
    songs = static_cast<int>(zarn_core_import_index_generation(core, generation.constData()));
    importMs = static_cast<double>(import.nsecsElapsed()) / 1e6;
    state.PauseTiming();
    zarn_core_free(core);
    state.ResumeTiming();
  }
  state.counters["songs"] = songs;
  state.counters["import_ms"] = importMs;
}
BENCHMARK(BM_IndexerRebuildPlusCoreImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Replaces the indexer with a shell script that prints a prepared file, so producing the lines
// costs next to nothing and the time goes mainly to process start, reading, parsing and signals.
void BM_ProgressLines(benchmark::State& state) {
  benchApplication();
  QTemporaryDir folder;
  const QString lines = folder.filePath(QStringLiteral("progress.txt"));
  {
    QFile file(lines);
    if (!file.open(QIODevice::WriteOnly)) return;
    for (int i = 0; i < 10000; ++i) {
      file.write(QStringLiteral("PROGRESS\t{\"percent\":%1,\"processed\":%2,\"total\":10000,"
                                "\"status\":\"Scanning media folders\"}\n")
                     .arg(i / 102)
                     .arg(i)
                     .toUtf8());
    }
  }
  const QString script = folder.filePath(QStringLiteral("indexer"));
  {
    // The block closes the file before it is started: its text gets flushed, and Linux refuses to
    // execute a file that is still open for writing.
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write("#!/bin/sh\ncat '" + lines.toUtf8() + "'\n");
  }
  QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
  qputenv("ZARN_INDEXER_BIN", script.toUtf8());
  int received = 0;
  for (auto _ : state) {
    ZarnIndexerController controller;
    received = 0;
    bool ended = false;
    QObject::connect(&controller, &ZarnIndexerController::progress, [&received] { ++received; });
    QObject::connect(&controller, &ZarnIndexerController::unavailable, [&ended] { ended = true; });
    controller.startRebuild({folder.path()}, folder.filePath(QStringLiteral("index")));
    // Waits for the signal and for the controller to stop running, so that it is not destroyed
    // with its process still at work. The script publishes no index, which is why the awaited end
    // is the unavailable signal.
    spinUntil([&] { return ended && !controller.isRunning(); }, 60000);
  }
  state.counters["lines"] = received;
  // Counts lines sent, not signals received. At 20 ms an iteration the rate is 500,000 lines a
  // second, inverted to 0.000002 seconds a line, which the console prints with a micro prefix.
  state.counters["us_per_line"] = benchmark::Counter(10000.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProgressLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fills a core with made-up paths and touches no disk; song 8,123 lands on disc 2 under artist
// 307. The caller owns the result.
zarn_core* libraryOf(int songs) {
  zarn_core* core = zarn_core_create();
  for (int i = 0; i < songs; ++i) {
    const QByteArray path = QStringLiteral("/srv/karaoke/disc %1/Artist %2 - %3 %4 %5.mp3")
                                .arg(i / 4000)
                                .arg(i % 977)
                                .arg(QLatin1String(kWords[i % 16]))
                                .arg(QLatin1String(kWords[(i / 16) % 16]))
                                .arg(i)
                                .toUtf8();
    zarn_core_add_song(core, path.constData(), "", "", "mp3");
  }
  return core;
}

// Keeps one library per size, because the benchmark library may call a function several times
// while it settles the iteration count. The map holds on to the cores, so callers must not free
// them.
zarn_core* cachedLibrary(int songs) {
  static std::map<int, zarn_core*> libraries;
  auto found = libraries.find(songs);
  if (found == libraries.end()) found = libraries.emplace(songs, libraryOf(songs)).first;
  return found->second;
}

void BM_CommonCacheThroughController(benchmark::State& state) {
  benchApplication();
  const int songs = static_cast<int>(state.range(0));
  zarn_core* core = cachedLibrary(songs);
  ZarnCommonCacheController controller;
  bool done = false;
  bool succeeded = false;
  QObject::connect(&controller, &ZarnCommonCacheController::finished,
                   [&](const CommonCacheFinishResult& finish, double) {
                     done = true;
                     succeeded = finish.succeeded;
                   });
  for (auto _ : state) {
    done = false;
    controller.request(core, zarn_core_library_revision(core), zarn_common_cache_default_words(), songs, false,
                       false, false);
    spinUntil([&] { return done; }, 600000);
    if (!succeeded) {
      state.SkipWithError("common cache build failed");
      return;
    }
    // What the controller still does after its finished signal stays off the clock, and the
    // leftover events are delivered here so that they do not fall into the next iteration.
    state.PauseTiming();
    controller.waitForIdle();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CommonCacheThroughController)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: every step on this thread, the copy in the core's largest
// slices; the controller's slice size is timed alongside.
void BM_CommonCacheUnsliced(benchmark::State& state) {
  benchApplication();
  const int songs = static_cast<int>(state.range(0));
  zarn_core* core = cachedLibrary(songs);
  double longestSliceMs = 0.0;
  for (auto _ : state) {
    zarn_common_cache_snapshot* snapshot = zarn_core_common_cache_snapshot_begin(core);
    zarn_common_cache_snapshot_release_retired(snapshot);
    zarn_common_cache_snapshot_reserve(snapshot);
    // Each call copies one slice and returns how much it took; zero or less ends the copy, so the
    // empty body is intended.
    while (zarn_core_common_cache_snapshot_continue(core, snapshot, 16000) > 0) {
    }
    zarn_common_cache_snapshot_build(snapshot, zarn_common_cache_default_words());
    // Publishing does not end this function's hold on the snapshot, which is still freed below.
    // The cache goes into the shared core, so later iterations publish over it.
    zarn_core_publish_common_cache(core, snapshot);
    zarn_common_cache_snapshot_free(snapshot);

    state.PauseTiming();
    // A second copy, off the clock, in the slice size the controller would use. It is dropped
    // without being built or published, since only the length of its slices matters.
    zarn_common_cache_snapshot* timed = zarn_core_common_cache_snapshot_begin(core);
    zarn_common_cache_snapshot_reserve(timed);
    QElapsedTimer slice;
    for (;;) {
      slice.start();
      const int copied = zarn_core_common_cache_snapshot_continue(core, timed, commonCacheSliceSize(songs));
      // Taken before the exit test, so the closing call counts as a slice too; the maximum runs
      // over all iterations.
      longestSliceMs = std::max(longestSliceMs, static_cast<double>(slice.nsecsElapsed()) / 1e6);
      if (copied <= 0) break;
    }
    zarn_common_cache_snapshot_free(timed);
    state.ResumeTiming();
  }
  state.counters["longest_slice_ms"] = longestSliceMs;
}
BENCHMARK(BM_CommonCacheUnsliced)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
