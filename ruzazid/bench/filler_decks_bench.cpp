// The background-music decks on the operator state, each beside its
// reference:
// - a cached track activated on deck A to the first decoded buffer in the
//   deck's route, beside opening the decoder on those bytes alone;
// - the progress path (store, plan, signal) and one preload scheduling pass
//   over a playlist of 10,000 tracks, whose targets are 5 us and 50 us;
// - the opening-silence measurement of a song with 31 s of silence, beside
//   ffmpeg's silencedetect on its first 30 s.
#include <benchmark/benchmark.h>

#include <QAudioBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>

#include "audio/audio_decoder_qualification.h"
#include "audio/offline_audio_output_backend.h"
#include "audio/zarn_audio_buffer_output.h"
#include "audio/zarn_media_decoder.h"
#include "bench_application.h"
#include "music/zarn_filler_deck_player.h"
#include "state/zarn_qt_quick_operator_state.h"

using namespace zarn::qtquick;

namespace {

bool ffmpeg(const QStringList& arguments) {
  return QProcess::execute(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments) == 0;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Media {
  QTemporaryDir dir;
  QString songA, songB, silent;
  bool ready = false;
};

// Two three-minute MP3 tracks, and a song with 31 s of silence before a tone.
Media& media() {
  static Media m = [] {
    Media made;
    made.songA = made.dir.filePath(QStringLiteral("a.mp3"));
    made.songB = made.dir.filePath(QStringLiteral("b.mp3"));
    made.silent = made.dir.filePath(QStringLiteral("silent.mp3"));
    made.ready =
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=180:sample_rate=44100", "-ac", "2", "-b:a", "192k",
                made.songA}) &&
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=880:duration=180:sample_rate=44100", "-ac", "2", "-b:a", "192k",
                made.songB}) &&
        ffmpeg({"-f", "lavfi", "-i", "aevalsrc=if(lt(t\\,31)\\,0\\,0.5*sin(2*PI*440*t)):s=44100:d=33", "-ac", "2",
                "-c:a", "libmp3lame", "-b:a", "128k", made.silent});
    // FFmpeg opens with the first decode: not inside a timed one.
    if (made.ready) ZarnMediaDecoder::decodeFirstBuffer(readAll(made.songA));
    return made;
  }();
  return m;
}

class DeckBenchState : public ZarnQtQuickOperatorState {
 public:
  void setTracks(const QStringList& tracks, const QString& mode) {
    filler_.tracks = tracks;
    filler_.mode = mode;
    syncFillerMembers();
  }
  bool settled() const { return pendingMediaJobs_ == 0; }
  void cache(const QString& path, const QByteArray& bytes) { fillerPreloadCache_.store(path, bytes); }
  void setDeckA(int index, const QString& status) {
    filler_.deckA.index = index;
    filler_.deckA.status = status;
    syncFillerMembers();
  }
  void schedulePreloads() { scheduleFillerMediaPreloads(); }
  void activateDeckA() { activateFillerMediaBufferForDeck(true, false); }
  int cachedTracks() const { return fillerPreloadCache_.count(); }
};

void waitUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
}

// ---- first decoded buffer ----

void BM_Reference_DecoderOpenToFirstBuffer(benchmark::State& state) {
  benchApplication();
  Media& m = media();
  if (!m.ready) {
    state.SkipWithError("ffmpeg is not available");
    return;
  }
  const QByteArray bytes = readAll(m.songA);
  ZarnAudioBufferOutput output;
  std::atomic_bool first{false};
  QObject::connect(&output, &ZarnAudioBufferOutput::audioBufferReceived, &output,
                   [&first](const QAudioBuffer&) { first = true; }, Qt::DirectConnection);
  for (auto _ : state) {
    first = false;
    QElapsedTimer timer;
    timer.start();
    ZarnMediaDecoder decoder;
    decoder.setAudioBufferOutput(&output);
    decoder.setSourceBytes(bytes);
    decoder.play();
    waitUntil([&first] { return first.load(); });
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    decoder.stop();
  }
}
BENCHMARK(BM_Reference_DecoderOpenToFirstBuffer)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Deck A, playing, is pointed at a track the music cache holds: the deck
// player reloads, opens the bytes and the first buffer reaches the route.
void BM_CachedTrackToFirstBuffer(benchmark::State& state) {
  benchApplication();
  Media& m = media();
  if (!m.ready) {
    state.SkipWithError("ffmpeg is not available");
    return;
  }
  zarn::audio::setDefaultAudioOutputBackend(std::make_shared<zarn::audio::OfflineAudioOutputBackend>());
  {
    DeckBenchState operatorState;
    operatorState.setTracks({m.songA, m.songB}, QStringLiteral("manual"));
    ZarnFillerDeckPlayers players(operatorState, false);
    operatorState.loadFillerTrackToDeck(0, true);
    waitUntil([&] { return operatorState.settled() && operatorState.cachedTracks() == 2; });
    auto* output = qobject_cast<ZarnAudioBufferOutput*>(operatorState.fillerDeckAAudioBufferOutput());
    std::atomic_bool first{false};
    QObject::connect(output, &ZarnAudioBufferOutput::audioBufferReceived, output,
                     [&first](const QAudioBuffer&) { first = true; }, Qt::DirectConnection);
    int index = 0;
    for (auto _ : state) {
      index = 1 - index;
      first = false;
      operatorState.setDeckA(index, QStringLiteral("playing"));
      QElapsedTimer timer;
      timer.start();
      operatorState.activateDeckA();
      waitUntil([&first] { return first.load(); });
      state.SetIterationTime(timer.nsecsElapsed() / 1e9);
      operatorState.stopFillerDeck(true);
    }
  }
  zarn::audio::setDefaultAudioOutputBackend(nullptr);
}
BENCHMARK(BM_CachedTrackToFirstBuffer)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// ---- the paths that run during a show ----

QStringList tenThousandTracks() {
  QStringList tracks;
  for (int i = 0; i < 10000; ++i)
    tracks << QStringLiteral("/home/dj/Music/Artist %1/%2 - Track title %2.mp3").arg(i / 100).arg(i, 5, 10, QLatin1Char('0'));
  return tracks;
}

void BM_FillerProgressPath(benchmark::State& state) {
  benchApplication();
  DeckBenchState operatorState;
  operatorState.setTracks(tenThousandTracks(), QStringLiteral("continuous"));
  operatorState.setDeckA(5000, QStringLiteral("playing"));
  int published = 0;
  QObject::connect(&operatorState, &ZarnQtQuickOperatorState::fillerProgressChanged, [&published] { ++published; });
  double position = 0;
  for (auto _ : state) {
    position = position >= 1.0e5 ? 0 : position + 100;
    operatorState.updateFillerDeckProgress(true, position, 2.4e5);
  }
  state.counters["signals"] = benchmark::Counter(published, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FillerProgressPath)->Unit(benchmark::kMicrosecond);

// A pass that finds the sixteen upcoming tracks already held: what every
// deck change and progress of the read-ahead costs at 10,000 tracks.
void BM_FillerPreloadPass(benchmark::State& state) {
  benchApplication();
  DeckBenchState operatorState;
  const QStringList tracks = tenThousandTracks();
  operatorState.setTracks(tracks, QStringLiteral("continuous"));
  operatorState.setDeckA(5000, QStringLiteral("playing"));
  for (int i = 5000; i < 5016; ++i) operatorState.cache(tracks.at(i), QByteArray(1024, 'x'));
  operatorState.schedulePreloads();
  if (operatorState.cachedTracks() != 16) {
    state.SkipWithError("the cache does not hold the upcoming tracks");
    return;
  }
  for (auto _ : state) operatorState.schedulePreloads();
}
BENCHMARK(BM_FillerPreloadPass)->Unit(benchmark::kMicrosecond);

// ---- opening silence ----

void BM_OpeningSilence31s(benchmark::State& state) {
  Media& m = media();
  if (!m.ready) {
    state.SkipWithError("ffmpeg is not available");
    return;
  }
  const QByteArray bytes = readAll(m.silent);
  for (auto _ : state) {
    const AudioDecoderQualification result = measureOpeningSilence(bytes, {}, 0);
    benchmark::DoNotOptimize(result.openingSilenceMs);
  }
}
BENCHMARK(BM_OpeningSilence31s)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Reference_SilenceDetectFirst30s(benchmark::State& state) {
  Media& m = media();
  if (!m.ready) {
    state.SkipWithError("ffmpeg is not available");
    return;
  }
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStringLiteral("ffmpeg"), {"-v", "error", "-t", "30", "-i", m.silent, "-af",
                                                 "silencedetect=noise=-60dB:d=0.05", "-f", "null", "-"});
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_Reference_SilenceDetectFirst30s)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
