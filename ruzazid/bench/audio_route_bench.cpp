// The audio route's cost: the worst-case processing chain (every band at
// +/-12 dB, key +6, tempo 0.5, every effect at full mix) at 48 kHz stereo,
// one route and three at once on their own threads, beside a plain copy loop and ffmpeg with 15
// peaking equalisers; the per-buffer drain time against the 5 ms pump
// period; and the decoder beside ffmpeg decoding to f32le.
//
// Counters: "realtime" is seconds of audio per second of processing.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstring>
#include <random>
#include <vector>

#include "audio/zarn_audio_buffer_output.h"
#include "audio/zarn_media_decoder.h"
#include "audio_processing_chain.h"
#include "beat_tracker.h"
#include "flush_to_zero.h"
#include "bench_application.h"
#include "route_meters.h"

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kChannels = 2;
constexpr std::size_t kBlockFrames = 960;  // a 20 ms decoded buffer

std::vector<float> noise(std::size_t samples) {
  std::mt19937 generator(11);
  std::uniform_real_distribution<float> uniform(-0.4f, 0.4f);
  std::vector<float> out(samples);
  for (float& x : out) x = uniform(generator);
  return out;
}

void configureWorstCase(zarn::dsp::AudioProcessingChain& chain) {
  chain.configureFormat(kRate, kChannels);
  zarn::dsp::BandGains gains{};
  for (std::size_t i = 0; i < zarn::dsp::kBandCount; ++i) gains[i] = i % 2 ? -12.0 : 12.0;
  chain.applyControl(0.5, 6, gains);
  zarn::dsp::AudioEffectSettings effects;
  effects.echoMix = 0.28;
  effects.reverbMix = 0.22;
  effects.chorusMix = 0.2;
  chain.applyEffects(effects);
}

// What one drain does with a buffer: chain, meters and beat.
struct RouteWork {
  zarn::dsp::AudioProcessingChain chain;
  zarn::dsp::RouteMeters meters;
  zarn::dsp::BeatTracker beat;
  std::vector<float> out;
  int blocks = 0;
  RouteWork() { configureWorstCase(chain); }
  void drain(const float* block, std::size_t samples) {
    chain.processBlock(block, samples, out);
    beat.feed(out.data(), out.size(), kRate, kChannels);
    meters.accumulate(out.data(), out.size());
    // The worker publishes meters every 50 ms: every third 20 ms buffer here
    // (processed at tempo 0.5 each holds 40 ms).
    if (++blocks % 3 == 0) {
      meters.foldPeak();
      meters.updateSpectrum(out.data(), out.size(), kRate, kChannels);
    }
  }
};

void setDenormalsOff() { zarn::dsp::enableFlushToZero(); }

// One route per thread, as each processed route drains on its own output
// thread: with three threads the counter is the real-time factor of each
// route while all three run at once.
void BM_WorstCaseRoute(benchmark::State& state) {
  setDenormalsOff();
  auto route = std::make_unique<RouteWork>();
  const auto input = noise(kRate * kChannels);  // one second
  for (auto _ : state) {
    for (std::size_t at = 0; at < input.size(); at += kBlockFrames * kChannels) {
      route->drain(input.data() + at, kBlockFrames * kChannels);
    }
  }
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_WorstCaseRoute)->Threads(1)->Threads(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyLoop(benchmark::State& state) {
  const auto input = noise(kRate * kChannels);
  std::vector<float> out(kBlockFrames * kChannels);
  for (auto _ : state) {
    for (std::size_t at = 0; at < input.size(); at += kBlockFrames * kChannels) {
      std::memcpy(out.data(), input.data() + at, out.size() * sizeof(float));
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The time of single drains: p99.9 must stay well inside the 5 ms pump.
void BM_DrainLatency(benchmark::State& state) {
  setDenormalsOff();
  RouteWork route;
  const auto input = noise(kRate * kChannels * 10);
  std::vector<double> times;
  std::size_t at = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    route.drain(input.data() + at, kBlockFrames * kChannels);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    at = (at + kBlockFrames * kChannels) % (input.size() - kBlockFrames * kChannels);
  }
  std::sort(times.begin(), times.end());
  state.counters["p999_ms"] = times[std::min(times.size() - 1, times.size() * 999 / 1000)];
  state.counters["share_of_5ms"] = state.counters["p999_ms"] / 5.0;
}
BENCHMARK(BM_DrainLatency)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// Outside references run as processes on a ten-second file.
struct Media {
  QTemporaryDir folder;
  QString wav, mp3;
  bool ready = false;
  Media() {
    wav = folder.filePath(QStringLiteral("noise.wav"));
    mp3 = folder.filePath(QStringLiteral("noise.mp3"));
    ready = QProcess::execute(QStringLiteral("ffmpeg"),
                              {"-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=d=10:c=pink:r=48000:a=0.3",
                               "-ac", "2", wav}) == 0 &&
            QProcess::execute(QStringLiteral("ffmpeg"),
                              {"-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame", "-b:a", "192k", mp3}) == 0;
  }
};
Media& media() {
  benchApplication();
  static Media m;
  return m;
}

double runSeconds(const QStringList& arguments) {
  QElapsedTimer timer;
  timer.start();
  QProcess::execute(QStringLiteral("ffmpeg"), arguments);
  return timer.nsecsElapsed() / 1e9;
}

void BM_FfmpegFifteenEqualizers(benchmark::State& state) {
  Media& m = media();
  if (!m.ready) {
    state.SkipWithError("ffmpeg is not available");
    return;
  }
  QStringList filters;
  const double frequencies[] = {31.5, 50, 80, 125, 200, 315, 500, 800, 1250, 2000, 3150, 5000, 8000, 12500, 16000};
  for (int i = 0; i < 15; ++i) {
    filters << QStringLiteral("equalizer=f=%1:t=q:w=1.2:g=%2").arg(frequencies[i]).arg(i % 2 ? -12 : 12);
  }
  for (auto _ : state) {
    state.SetIterationTime(runSeconds({"-v", "error", "-y", "-i", m.wav, "-af", filters.join(','), "-f", "null", "-"}));
  }
  state.counters["realtime"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegFifteenEqualizers)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_FfmpegDecodeF32le(benchmark::State& state) {
  Media& m = media();
  if (!m.ready) {
    state.SkipWithError("ffmpeg is not available");
    return;
  }
  for (auto _ : state) {
    state.SetIterationTime(runSeconds({"-v", "error", "-y", "-i", m.mp3, "-f", "f32le", "/dev/null"}));
  }
}
BENCHMARK(BM_FfmpegDecodeF32le)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_DecoderToEnd(benchmark::State& state) {
  Media& m = media();
  if (!m.ready) {
    state.SkipWithError("ffmpeg is not available");
    return;
  }
  QFile file(m.mp3);
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  for (auto _ : state) {
    ZarnAudioBufferOutput output;
    qint64 delivered = 0;
    QObject::connect(&output, &ZarnAudioBufferOutput::audioBufferReceived, &output,
                     [&](const QAudioBuffer& b) { delivered += b.byteCount(); }, Qt::DirectConnection);
    QElapsedTimer timer;
    timer.start();
    ZarnMediaDecoder decoder;
    decoder.setAudioBufferOutput(&output);
    decoder.setSourceBytes(bytes);
    decoder.play();
    while (decoder.mediaStatus() != ZarnMediaDecoder::EndOfMedia) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    }
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    benchmark::DoNotOptimize(delivered);
  }
}
BENCHMARK(BM_DecoderToEnd)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
