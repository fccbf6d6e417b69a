// The karaoke transport's hot paths and the media reads behind it:
// - the bounded whole-file read of 256 MiB beside a plain 1 MiB read loop
//   over the same file, warm (page cache) and cold (pages dropped with
//   posix_fadvise before each run); aim: at least 0.9x of the loop;
// - a progress report that also republishes the controls at 1,000 singers
//   and 10,000 queue entries (aim: under 50 us), and the one-second live
//   singer rows refresh (aim: under 1 ms);
// - a cache-miss activation of a 50 MB MP3 up to currentMediaSourceChanged,
//   beside the bare read plus decode check it waits for.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include "bench_application.h"
#include "playback/bounded_media_read.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

using namespace zarn::qtquick;

namespace {

QTemporaryDir& benchFolder() {
  static QTemporaryDir folder;
  return folder;
}

// 256 MiB of varied bytes, written once.
QString largeFile() {
  static const QString path = [] {
    const QString file = benchFolder().filePath(QStringLiteral("large.bin"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return QString();
    QByteArray chunk(1 << 20, '\0');
    for (int n = 0; n < chunk.size(); ++n) chunk[n] = static_cast<char>((n * 131) ^ (n >> 7));
    for (int n = 0; n < 256; ++n) out.write(chunk);
    return file;
  }();
  return path;
}

void dropPages(const QString& path) {
  const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fdatasync(descriptor);
  ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
  ::close(descriptor);
}

void BM_ReadBoundedMediaFile(benchmark::State& state) {
  const QString path = largeFile();
  const bool cold = state.range(0) != 0;
  auto flag = std::make_shared<std::atomic_bool>(false);
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      dropPages(path);
      state.ResumeTiming();
    }
    const QVariantMap result = readBoundedMediaFile(path, kPlaybackMediaByteLimit, flag);
    if (!result.value(QStringLiteral("ok")).toBool()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * 268435456LL);
}
BENCHMARK(BM_ReadBoundedMediaFile)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: read() into one buffer of the file's size, 1 MiB a call.
void BM_PlainReadLoop(benchmark::State& state) {
  const QString path = largeFile();
  const bool cold = state.range(0) != 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      dropPages(path);
      state.ResumeTiming();
    }
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QByteArray bytes(268435456, Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(descriptor, bytes.data() + done, std::min<qint64>(1 << 20, bytes.size() - done));
      if (got <= 0) break;
      done += got;
    }
    ::close(descriptor);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * 268435456LL);
}
BENCHMARK(BM_PlainReadLoop)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

class TransportBenchState : public ZarnQtQuickOperatorState {
 public:
  // 1,000 singers with 10 songs each, the first song loaded and playing.
  void fill() {
    zarn_core* context = core();
    for (int s = 0; s < 1000; ++s) {
      const int singer = zarn_core_add_singer(context, QStringLiteral("Singer %1").arg(s).toUtf8().constData());
      for (int n = 0; n < 10; ++n) {
        const QByteArray path = QStringLiteral("/media/karaoke/%1-%2.mp3").arg(s).arg(n).toUtf8();
        const int song = zarn_core_add_song(context, path.constData(), "Title", "Artist", "MP3");
        zarn_core_enqueue_for_singer(context, song, singer);
      }
    }
    zarn_core_activate_queue_entry(context, zarn_core_queue_entry_id(context, 0));
    zarn_core_play(context);
    crossfadeEnabled_ = true;  // every publication also republishes the controls
    refreshPublishedState();
  }
  void refreshRows() { publishSingerRows(); }
  void setPosition(double position) { playbackPositionMilliseconds_ = position; }
  void setClock(std::function<qint64()> clock) { effectsClock_ = std::move(clock); }
};

void BM_UpdatePlaybackProgress(benchmark::State& state) {
  benchApplication();
  TransportBenchState operatorState;
  operatorState.fill();
  qint64 clock = 0;
  operatorState.setClock([&clock] { return clock; });
  double position = 0;
  int publications = 0;
  QObject::connect(&operatorState, &ZarnQtQuickOperatorState::playbackProgressChanged,
                   [&publications] { ++publications; });
  for (auto _ : state) {
    clock += 100;  // every report is published
    position = position >= 3.5e6 ? 0 : position + 100;
    operatorState.updatePlaybackProgress(position, 3.6e6);
  }
  state.counters["published"] = benchmark::Counter(publications, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UpdatePlaybackProgress)->Unit(benchmark::kMicrosecond);

void BM_RefreshLiveSingerRows(benchmark::State& state) {
  benchApplication();
  TransportBenchState operatorState;
  operatorState.fill();
  double position = 0;
  for (auto _ : state) {
    position += 1000;  // a new whole second: the rows are derived again
    operatorState.setPosition(position);
    operatorState.refreshRows();
  }
}
BENCHMARK(BM_RefreshLiveSingerRows)->Unit(benchmark::kMicrosecond);

QString fiftyMegabyteMp3() {
  static const QString path = [] {
    const QString file = benchFolder().filePath(QStringLiteral("long.mp3"));
    // About 50 MB at 320 kb/s.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:duration=1310"), QStringLiteral("-b:a"), QStringLiteral("320k"),
                  file});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) return QString();
    return file;
  }();
  return path;
}

class ActivationBenchState : public ZarnQtQuickOperatorState {
 public:
  // Loads the song afresh (nothing cached) and waits for its source.
  void activate() {
    clearCurrentMediaSource();
    preloadedMediaPath_.clear();
    bool installed = false;
    const auto connection =
        connect(this, &ZarnQtQuickOperatorState::currentMediaSourceChanged, this, [this, &installed] {
          if (currentMediaDevice() != nullptr) installed = true;
        });
    activateCurrentMediaBufferForPath(path_);
    while (!installed && mediaPreparationError_.isEmpty())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    disconnect(connection);
  }
  void setPath(const QString& path) {
    path_ = path;
    currentPath_ = path;
  }
  bool failed() const { return !mediaPreparationError_.isEmpty(); }

 private:
  QString path_;
};

void BM_CacheMissActivation(benchmark::State& state) {
  benchApplication();
  const QString path = fiftyMegabyteMp3();
  if (path.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the MP3");
    return;
  }
  ActivationBenchState operatorState;
  operatorState.setPath(path);
  for (auto _ : state) {
    operatorState.activate();
    if (operatorState.failed()) state.SkipWithError("activation failed");
  }
}
BENCHMARK(BM_CacheMissActivation)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same read and decode check called directly.
void BM_ReadAndDecodeCheck(benchmark::State& state) {
  const QString path = fiftyMegabyteMp3();
  if (path.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the MP3");
    return;
  }
  auto flag = std::make_shared<std::atomic_bool>(false);
  for (auto _ : state) {
    const QVariantMap result = readPlaybackAudioFile(path, kPlaybackMediaByteLimit, flag);
    if (!result.value(QStringLiteral("ok")).toBool()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ReadAndDecodeCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
