// The reads behind playing from memory, beside outside tools in the same
// run:
// - the whole-file read of a 200 MiB file (warm page cache) in MB/s beside
//   cat of the same file to /dev/null (aim: within 1.2x of cat), into a
//   pooled buffer and into fresh memory, and the cost of that fresh memory
//   (plain and with huge pages), which cat never pays;
// - the decode check of a 5-minute MP3 as a realtime factor (seconds of
//   audio per second of wall time) beside ffmpeg -f null decoding it all;
// - the duration measurement of the same MP3 from memory.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "audio/zarn_media_decoder.h"
#include "bench_application.h"
#include "playback/bounded_media_read.h"
#include "playback/media_read_buffer_pool.h"

using namespace zarn::qtquick;

namespace {

constexpr qint64 kReadBytes = 200LL * 1024 * 1024;
constexpr double kSongSeconds = 300.0;

QTemporaryDir& benchFolder() {
  static QTemporaryDir folder;
  return folder;
}

// 200 MiB of varied bytes, written once.
QString readFile() {
  static const QString path = [] {
    const QString file = benchFolder().filePath(QStringLiteral("read.bin"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return QString();
    QByteArray chunk(1 << 20, '\0');
    for (int n = 0; n < chunk.size(); ++n) chunk[n] = static_cast<char>((n * 131) ^ (n >> 7));
    for (qint64 n = 0; n < kReadBytes / chunk.size(); ++n) out.write(chunk);
    return file;
  }();
  return path;
}

QString songFile() {
  static const QString path = [] {
    const QString file = benchFolder().filePath(QStringLiteral("song.mp3"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:duration=%1:sample_rate=44100").arg(kSongSeconds),
                  QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-b:a"), QStringLiteral("192k"), file});
    const bool made = ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
    return made ? file : QString();
  }();
  return path;
}

QByteArray songBytes() {
  QFile in(songFile());
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

bool runTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(program, arguments);
  return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void warm(const QString& path) { runTool(QStringLiteral("cat"), {path}); }

// pool:1, the read of a song after another's bytes were dropped: it fills
// the pooled, already faulted buffer. pool:0, a read while other reads hold
// the pool's room: it fills fresh memory (huge pages where it can).
void BM_PreloadRead200MiB(benchmark::State& state) {
  const QString path = readFile();
  warm(path);
  const bool pooled = state.range(0) != 0;
  // Never written, so it holds the room without holding memory.
  const MediaReadBuffer room = pooled ? MediaReadBuffer{} : MediaReadBufferPool::shared().take(kReadBytes);
  auto flag = std::make_shared<std::atomic_bool>(false);
  if (pooled) readBoundedMediaFile(path, kPlaybackMediaByteLimit, flag);
  for (auto _ : state) {
    const QVariantMap result = readBoundedMediaFile(path, kPlaybackMediaByteLimit, flag);
    if (!result.value(QStringLiteral("ok")).toBool()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * kReadBytes);
}
BENCHMARK(BM_PreloadRead200MiB)
    ->ArgName("pool")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// The reference: cat of the same file, process start included.
void BM_CatReference(benchmark::State& state) {
  const QString path = readFile();
  warm(path);
  for (auto _ : state)
    if (!runTool(QStringLiteral("cat"), {path})) state.SkipWithError("cat failed");
  state.SetBytesProcessed(state.iterations() * kReadBytes);
}
BENCHMARK(BM_CatReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The floor of any read that keeps the bytes: a fresh 200 MiB array with
// one byte written per page (cat reuses one small buffer and never pays it).
void BM_FreshMemoryFloor(benchmark::State& state) {
  for (auto _ : state) {
    QByteArray bytes(kReadBytes, Qt::Uninitialized);
    char* data = bytes.data();
    for (qint64 n = 0; n < kReadBytes; n += 4096) data[n] = static_cast<char>(n);
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(state.iterations() * kReadBytes);
}
BENCHMARK(BM_FreshMemoryFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same with the huge pages a read's fresh buffer asks for.
void BM_FreshHugePageFloor(benchmark::State& state) {
  for (auto _ : state) {
    QByteArray bytes = allocateMediaReadBytes(kReadBytes);
    char* data = bytes.data();
    for (qint64 n = 0; n < kReadBytes; n += 4096) data[n] = static_cast<char>(n);
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(state.iterations() * kReadBytes);
}
BENCHMARK(BM_FreshHugePageFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_DecodeCheck(benchmark::State& state) {
  const QByteArray bytes = songBytes();
  if (bytes.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the MP3");
    return;
  }
  auto flag = std::make_shared<std::atomic_bool>(false);
  for (auto _ : state) {
    const QVariantMap result = qualifyPreparedAudio(bytes, flag);
    if (!result.value(QStringLiteral("ok")).toBool()) state.SkipWithError("decode check failed");
  }
  state.counters["realtime"] = benchmark::Counter(kSongSeconds * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: ffmpeg decoding the whole file to nothing.
void BM_FfmpegNullReference(benchmark::State& state) {
  const QString path = songFile();
  if (path.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the MP3");
    return;
  }
  for (auto _ : state)
    if (!runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"),
                                            QStringLiteral("-")}))
      state.SkipWithError("ffmpeg failed");
  state.counters["realtime"] = benchmark::Counter(kSongSeconds * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegNullReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The duration probe's step on the interface thread: the player opening
// the bytes from memory until it reports the duration.
void BM_DurationFromMemory(benchmark::State& state) {
  benchApplication();
  const QByteArray bytes = songBytes();
  if (bytes.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the MP3");
    return;
  }
  ZarnMediaDecoder player;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  for (auto _ : state) {
    player.setSourceDevice(&buffer, QUrl::fromLocalFile(songFile()));
    if (player.duration() < 299000) state.SkipWithError("no duration");
    player.setSourceBytes(QByteArray());
  }
}
BENCHMARK(BM_DurationFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
