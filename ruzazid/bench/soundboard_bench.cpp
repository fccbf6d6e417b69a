// The soundboard: a cart press to its first decoded buffer for 1, 10 and
// 100 MB carts (aim: within 1.3x of reading the file into memory and
// opening the decoder, the reference beside it); capturing and comparing
// the edit state of a board whose sets file is just under 1 MiB (aim:
// under 1 ms); and saving that document (aim: within 2x of one atomic
// write of the same bytes, beside it).
#include <benchmark/benchmark.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include "audio/zarn_media_decoder.h"
#include "bench_application.h"
#include "music/cart_sets_file.h"
#include "music/zarn_soundboard_controller.h"
#include "playback/bounded_media_read.h"
#include "zarn/platform/durable_file.h"

using namespace zarn::qtquick;

namespace {

// Times the soundboard against inputs that are built on first use and then kept: one WAV file per
// size in a temporary directory, and one large sets document loaded once into a shared controller.
// Each timed function fetches its inputs before its loop, so their cost stays out of the figures
// and the benchmarks can run in any order or alone. The save benchmarks write to subfolders of the
// same directory, which goes away with the static object at exit.
QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

// A 16-bit stereo 48 kHz WAV of a sine, about `megabytes` MB.
QString wavCart(int megabytes) {
  const QString path = folder().filePath(QStringLiteral("cart-%1.wav").arg(megabytes));
  // A missing file has size 0, so this reuses a cart written by an earlier call. The library may
  // call a benchmark function several times while it settles the iteration count, and a 100 MB
  // file should be written once.
  if (QFileInfo(path).size() > 0) return path;
  // Dividing and multiplying by 4 keeps whole frames of two 16-bit samples. 1 MB gives 1,000,000
  // bytes, or 250,000 frames, about 5.2 seconds.
  const quint32 dataBytes = static_cast<quint32>(megabytes) * 1000000u / 4u * 4u;
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  QDataStream out(&file);
  // QDataStream writes big-endian by default, while RIFF numbers are little-endian. The tags go
  // through writeRawData because operator<< would put a length before the text.
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make the 36.
  out << quint32(36 + dataBytes);
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1) << quint16(2) << quint32(48000) << quint32(48000 * 4) << quint16(4) << quint16(16);
  out.writeRawData("data", 4);
  out << dataBytes;
  // One block of 262,144 frames is computed and written repeatedly, so the sine costs the same for
  // every cart size.
  QByteArray block(1 << 20, Qt::Uninitialized);
  auto* samples = reinterpret_cast<qint16*>(block.data());
  for (int n = 0; n < block.size() / 4; ++n)
    samples[2 * n] = samples[2 * n + 1] = static_cast<qint16>(16000 * std::sin(n * 2 * M_PI * 1000 / 48000));
  // The last block is cut to what is left: 10 MB is nine full blocks and then 562,816 bytes.
  for (quint32 left = dataBytes; left > 0;) {
    const quint32 take = std::min<quint32>(left, static_cast<quint32>(block.size()));
    file.write(block.constData(), take);
    left -= take;
  }
  return path;
}

void BM_CartPressToFirstBuffer(benchmark::State& state) {
  benchApplication();
  const QString path = wavCart(static_cast<int>(state.range(0)));
  ZarnSoundboardController board;
  board.applyLoadedCarts({QStringLiteral("Cart")}, {path}, {}, {});
  for (auto _ : state) {
    // The three steps of a press run in sequence on this thread: ask for the request, read the
    // file under its limit and cancel flag, and hand the result back to the board.
    const ZarnSoundboardController::PlayRequest request = board.playRequest(0);
    board.completeLoad(request.path, request.url, request.cancel,
                       readBoundedMediaFile(request.path, ZarnSoundboardController::kMaxCartBytes, request.cancel));
    // Decoding takes the bytes from the device the board now holds, so the time covers the
    // installation of the media as well as the read.
    auto* buffer = qobject_cast<QBuffer*>(board.mediaDevice());
    const auto first = ZarnMediaDecoder::decodeFirstBuffer(buffer->data());
    benchmark::DoNotOptimize(first.frames);
    if (!first.ok) state.SkipWithError("no first buffer");
    // Stopping is not part of a press; with the timer paused, each iteration still begins on a
    // stopped board.
    state.PauseTiming();
    board.stop();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
// Wall time is used because a file read can wait without using processor time.
BENCHMARK(BM_CartPressToFirstBuffer)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadIntoMemoryAndOpenDecoderReference(benchmark::State& state) {
  benchApplication();
  const QString path = wavCart(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    const auto first = ZarnMediaDecoder::decodeFirstBuffer(bytes);
    benchmark::DoNotOptimize(first.frames);
  }
  state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_ReadIntoMemoryAndOpenDecoderReference)
    ->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Eight sets whose document is just under the 1 MiB reading limit.
struct LargeBoard {
  QStringList sets;
  // Both lists run parallel to `sets`: entry i holds the cart names or paths of set i.
  QList<QStringList> names, paths;
  QByteArray document;
};

const LargeBoard& largeBoard() {
  static const LargeBoard board = [] {
    LargeBoard b;
    int carts = 1400;
    for (;;) {
      // Every attempt starts from empty lists; without the reset the sets of the last attempt
      // would stay and the document would grow.
      b = {};
      for (int s = 0; s < 8; ++s) {
        b.sets << QStringLiteral("Set %1").arg(s);
        QStringList names, paths;
        for (int c = 0; c < carts; ++c) {
          names << QStringLiteral("Cart %1-%2").arg(s).arg(c);
          paths << QStringLiteral("/home/dj/Music/Carts/set-%1/effect-number-%2.mp3").arg(s).arg(c);
        }
        b.names << names;
        b.paths << paths;
      }
      b.document = serializeCartSets(b.sets, b.names, b.paths, 0, {});
      if (b.document.size() <= kCartSetsFileLimit) return b;
      // Each retry drops 10 carts from each of the 8 sets, so the first document that fits is at
      // most 80 carts short of one that did not.
      carts -= 10;
    }
  }();
  return board;
}

ZarnSoundboardController& largeController() {
  static ZarnSoundboardController controller;
  // The static flag makes the load happen on the first call only. Callers run benchApplication()
  // first, so the controller is constructed after it.
  static bool loaded = [] {
    controller.applyLoadedCarts({}, {}, largeBoard().document, {});
    return true;
  }();
  Q_UNUSED(loaded);
  return controller;
}

void BM_CaptureEditState(benchmark::State& state) {
  benchApplication();
  ZarnSoundboardController& board = largeController();
  for (auto _ : state) benchmark::DoNotOptimize(board.captureEditState());
  state.counters["documentBytes"] = static_cast<double>(largeBoard().document.size());
}
BENCHMARK(BM_CaptureEditState)->Unit(benchmark::kMicrosecond);

// Two equal states sharing no data: every cart is compared.
void BM_CompareEditStates(benchmark::State& state) {
  benchApplication();
  const ZarnSoundboardController::EditState a = largeController().captureEditState();
  ZarnSoundboardController::EditState b;
  // Building each string from its characters forces a new allocation. A plain copy would share
  // Qt's implicitly shared data, and comparing shared lists can return without looking at the
  // elements.
  for (const QString& name : a.setNames) b.setNames << QString(name.constData(), name.size());
  for (const QStringList& list : a.clipNames) {
    QStringList copy;
    for (const QString& s : list) copy << QString(s.constData(), s.size());
    b.clipNames << copy;
  }
  for (const QStringList& list : a.clipPaths) {
    QStringList copy;
    for (const QString& s : list) copy << QString(s.constData(), s.size());
    b.clipPaths << copy;
  }
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_CompareEditStates)->Unit(benchmark::kMicrosecond);

void BM_SaveSetsDocument(benchmark::State& state) {
  benchApplication();
  const QString path = folder().filePath(QStringLiteral("save/soundboard-sets.json"));
  const QByteArray& bytes = largeBoard().document;
  for (auto _ : state) {
    const QVariantMap result = writeCartSetsFile(path, bytes);
    if (!result.value(QStringLiteral("ok")).toBool()) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveSetsDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SerializeAndSaveSetsDocument(benchmark::State& state) {
  benchApplication();
  const QString path = folder().filePath(QStringLiteral("serialize/soundboard-sets.json"));
  const LargeBoard& board = largeBoard();
  for (auto _ : state) {
    // Serializing inside the loop makes the difference from BM_SaveSetsDocument the cost of
    // producing the bytes.
    const QByteArray bytes = serializeCartSets(board.sets, board.names, board.paths, 0, {});
    writeCartSetsFile(path, bytes);
  }
}
BENCHMARK(BM_SerializeAndSaveSetsDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetsFileAtomicWriteReference(benchmark::State& state) {
  benchApplication();
  // The folder is made before the loop, so only the replacement of the file is timed.
  QDir().mkpath(folder().filePath(QStringLiteral("reference")));
  const std::string path = QFile::encodeName(folder().filePath(QStringLiteral("reference/sets.json"))).toStdString();
  const QByteArray& bytes = largeBoard().document;
  for (auto _ : state) {
    if (!zarn::platform::replaceFile(path, std::string_view(bytes.constData(), bytes.size())))
      state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_SetsFileAtomicWriteReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
