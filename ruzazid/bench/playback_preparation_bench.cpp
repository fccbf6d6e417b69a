// Playback preparation beside its references: CD+G frames through the
// render worker at 30 a second against a bare render loop (p99 per frame),
// the lyric projection's time update against a linear scan of the same
// cues, staging a 200 MB deflated archive member against unzip -p | wc -c,
// and the lyric text item's relayout and highlight change at 1920 px.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include "../tests/cdg_fixture.h"
#include "bench_application.h"
#include "playback/ruzazid_zip_staging.h"
#include "playback/zarn_cdg_playback.h"
#include "zarn/cdg_renderer.h"
#include "zarn_lyric_projection.h"
#include "zarn_lyric_text.h"

using zarn::qtquick::ZarnCdgPlayback;

namespace {

// Runs generated media and lyrics through the playback classes and through simpler references.
// Input files are made once per process in one temporary folder by function-local statics that
// fill on first use, so paired benchmarks share a file and each can also run alone. The CD+G pair
// times every frame itself and reports percentiles, because a mean would hide a few late frames;
// the archive pair reports a byte rate. Frames from the render worker arrive through the Qt event
// loop, so that benchmark pumps events until its callback has run.
QTemporaryDir& benchFolder() {
  static QTemporaryDir folder;
  return folder;
}

const QString& denseCdg() {
  static const QString path = [] {
    const QString file = benchFolder().filePath(QStringLiteral("dense.cdg"));
    cdg_fixture::write(file, cdg_fixture::denseStream(120));
    return file;
  }();
  return path;
}

// Loads the file and prepares the seek checkpoints before any timing, so both CD+G benchmarks
// start from the same state. The returned object owns the raw renderer.
ZarnCdgPlayback::Renderer preparedRenderer() {
  ZarnCdgPlayback::Renderer renderer = ZarnCdgPlayback::adoptRenderer(zarn_cdg_renderer_create());
  zarn_cdg_renderer_load_file(renderer.get(), denseCdg().toUtf8().constData());
  zarn_cdg_renderer_prepare_seek_checkpoints(renderer.get(), nullptr, nullptr);
  return renderer;
}

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

// One frame a thirtieth of a second apart, from request to delivery on the GUI thread.
void BM_CdgWorkerFrame(benchmark::State& state) {
  benchApplication();
  bool delivered = false;
  std::vector<double> renders;
  // The callback writes to delivered and renders by reference; both are declared before the player
  // and so outlive it.
  ZarnCdgPlayback playback([&delivered, &renders](ZarnCdgPlayback::Frame frame) {
    benchmark::DoNotOptimize(frame.image.constBits());
    renders.push_back(frame.renderMilliseconds);
    delivered = true;
  });
  playback.setRenderer(preparedRenderer(), 1);
  std::vector<double> frames;
  int index = 0;
  QElapsedTimer timer;
  for (auto _ : state) {
    // In milliseconds: frame 45 asks for 1,500. The index wraps after 3,600 frames, which is 120
    // seconds, the figure given to denseStream.
    const double position = (index % 3600) * 1000.0 / 30.0;
    // Cleared before the request, so the wait below ends on this frame's delivery and one request
    // is outstanding at a time.
    delivered = false;
    timer.start();
    playback.requestFrame(position, index, 0.1);
    while (!delivered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    frames.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    ++index;
  }
  state.counters["p99_ms"] = percentile(frames, 0.99);
  state.counters["p50_ms"] = percentile(frames, 0.5);
  // The worker's own share: render and picture copy, without the hand-over.
  state.counters["render_p99_ms"] = percentile(renders, 0.99);
}
BENCHMARK(BM_CdgWorkerFrame)->UseRealTime()->Iterations(3600);

// Steps through the same positions as the worker benchmark on the calling thread, with no event
// loop and no picture copy, so the gap between the two is the price of the hand-over.
void BM_CdgBareRenderLoop(benchmark::State& state) {
  ZarnCdgPlayback::Renderer renderer = preparedRenderer();
  std::vector<double> frames;
  int index = 0;
  QElapsedTimer timer;
  for (auto _ : state) {
    timer.start();
    // This call takes seconds where requestFrame takes milliseconds, hence no factor of 1,000.
    zarn_cdg_renderer_render_to(renderer.get(), (index % 3600) / 30.0);
    benchmark::DoNotOptimize(zarn_cdg_renderer_pixels(renderer.get()));
    frames.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    ++index;
  }
  state.counters["p99_ms"] = percentile(frames, 0.99);
  state.counters["p50_ms"] = percentile(frames, 0.5);
}
BENCHMARK(BM_CdgBareRenderLoop)->UseRealTime()->Iterations(3600);

// Cue i lasts 2,500 ms of its 3,000 ms slot, which leaves a gap of 500 ms with no active line. Cue
// 2 runs from 6,000 to 8,500, with words at 6,000, 6,500, 7,000 and 7,500 that carry no end of
// their own.
QVariantList lyricCues(int count) {
  QVariantList cues;
  for (int i = 0; i < count; ++i) {
    QVariantList words;
    for (int w = 0; w < 4; ++w) {
      words.append(QVariantMap{{QStringLiteral("text"), QStringLiteral("word ")},
                               {QStringLiteral("startMs"), i * 3000LL + w * 500},
                               {QStringLiteral("hasEnd"), false}});
    }
    cues.append(QVariantMap{{QStringLiteral("text"), QStringLiteral("word word word word")},
                            {QStringLiteral("startMs"), i * 3000LL},
                            {QStringLiteral("hasEnd"), true},
                            {QStringLiteral("endMs"), i * 3000LL + 2500},
                            {QStringLiteral("words"), words}});
  }
  return cues;
}

void BM_LyricProjectionSourceTime(benchmark::State& state) {
  ZarnLyricProjection projection;
  projection.setCues(lyricCues(static_cast<int>(state.range(0))));
  double time = 0;
  const double end = state.range(0) * 3000.0;
  for (auto _ : state) {
    // About one display frame at 60 Hz. A cue slot spans some 180 such steps, so most updates
    // cross no cue boundary, and the jump back to 0 comes once in roughly 898,000 updates.
    time += 16.7;
    if (time > end) time = 0;
    projection.setSourceTime(time);
    benchmark::DoNotOptimize(projection.selectionRevision());
  }
}
BENCHMARK(BM_LyricProjectionSourceTime)->Arg(5000);

// The reference: every cue's start and end compared at every time update.
void BM_LyricLinearScan(benchmark::State& state) {
  struct Cue {
    double start;
    double end;
  };
  std::vector<Cue> cues;
  for (int i = 0; i < state.range(0); ++i) cues.push_back({i * 3000.0, i * 3000.0 + 2500});
  double time = 0;
  const double end = state.range(0) * 3000.0;
  std::vector<int> active;
  for (auto _ : state) {
    time += 16.7;
    if (time > end) time = 0;
    active.clear();
    for (size_t k = 0; k < cues.size(); ++k) {
      // The end is exclusive: at 2,500 ms cue 0 is already over. Clearing the vector keeps its
      // capacity, so the scan soon stops allocating.
      if (cues[k].start <= time && time < cues[k].end) active.push_back(static_cast<int>(k));
    }
    benchmark::DoNotOptimize(active.data());
  }
}
BENCHMARK(BM_LyricLinearScan)->Arg(5000);

// A 200 MB audio member, deflated, with a small graphics member beside it.
const QString& largeArchive() {
  static const QString path = [] {
    const QString folder = benchFolder().filePath(QStringLiteral("large"));
    QDir().mkpath(folder);
    QFile audio(folder + QStringLiteral("/Big.mp3"));
    audio.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, '\0');
    uint32_t state = 1;
    for (int mib = 0; mib < 200; ++mib) {
      for (qsizetype i = 0; i < block.size(); ++i) {
        // A fixed seed gives the same bytes in every run; the unsigned product wraps by
        // definition. The letter is picked from bits 16 to 19 because the lowest bits of such a
        // generator repeat after a few steps. Sixteen letters carry four bits a byte, so the data
        // deflates, but not to almost nothing.
        state = state * 1103515245u + 12345u;
        block[i] = static_cast<char>("abcdefghijklmnop"[(state >> 16) & 15]);
      }
      audio.write(block);
    }
    audio.close();
    cdg_fixture::write(folder + QStringLiteral("/Big.cdg"), cdg_fixture::denseStream(2));
    const QString archive = benchFolder().filePath(QStringLiteral("large.zip"));
    QProcess zip;
    zip.setWorkingDirectory(folder);
    // Members are named relative to the working directory, so the archive stores them without a
    // folder.
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-1"), archive, QStringLiteral("Big.mp3"),
                                      QStringLiteral("Big.cdg")});
    zip.waitForFinished(-1);
    // The unpacked audio has served its purpose once zip has finished, and removing it frees 200
    // MiB.
    QFile::remove(folder + QStringLiteral("/Big.mp3"));
    return archive;
  }();
  return path;
}

void BM_ZipStagingLargeMember(benchmark::State& state) {
  benchApplication();
  const QString archive = largeArchive();
  auto cancel = std::make_shared<std::atomic_bool>(false);
  for (auto _ : state) {
    const zarn::qtquick::ZarnZipPreparation preparation = zarn::qtquick::zarnPrepareRuzazidZip(archive, cancel, {});
    if (!preparation.error.isEmpty()) state.SkipWithError(preparation.error.toUtf8().constData());
  }
  // Counts unpacked bytes: 200 MiB is 209.7 MB an iteration, the same scale as the unzip
  // reference.
  state.counters["MB/s"] = benchmark::Counter(200.0 * 1.048576 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZipStagingLargeMember)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_UnzipPipeReference(benchmark::State& state) {
  const QString archive = largeArchive();
  for (auto _ : state) {
    QProcess shell;
    // The path travels as $1 and not as part of the command text, so spaces or quotes in it do no
    // harm; the extra "sh" fills $0.
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("unzip -p \"$1\" Big.mp3 | wc -c"),
                                       QStringLiteral("sh"), archive});
    shell.waitForFinished(-1);
  }
  state.counters["MB/s"] = benchmark::Counter(200.0 * 1.048576 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UnzipPipeReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LyricTextRelayout(benchmark::State& state) {
  benchApplication();
  ZarnLyricText item;
  item.setWidth(1920);
  item.setPixelSize(64);
  int n = 0;
  for (auto _ : state) {
    // The running number makes each text differ from the one before, so no setter can skip the
    // work as unchanged. The item sits in no window, so nothing else would trigger its polish.
    item.setText(QStringLiteral("Sing along with the words on the screen, line %1").arg(n++));
    item.polishNow();
  }
}
BENCHMARK(BM_LyricTextRelayout)->Unit(benchmark::kMicrosecond);

void BM_LyricTextHighlightChange(benchmark::State& state) {
  benchApplication();
  ZarnLyricText item;
  item.setWidth(1920);
  item.setPixelSize(64);
  item.setText(QStringLiteral("Sing along with the words on the screen, every night"));
  item.polishNow();
  int n = 0;
  for (auto _ : state) {
    // Moves a five-character highlight through starts 0, 5 and so on up to 40, then back to 0. The
    // end is at most 45, inside the 52 characters laid out once before the loop.
    const int start = (n++ * 5) % 45;
    item.setHighlightStart(start);
    item.setHighlightEnd(start + 5);
    // Asking for the rectangles makes sure their calculation is part of the measured time, even if
    // the setters put it off.
    benchmark::DoNotOptimize(item.highlightRectangles().size());
  }
}
BENCHMARK(BM_LyricTextHighlightChange)->Unit(benchmark::kMicrosecond);

}  // namespace
