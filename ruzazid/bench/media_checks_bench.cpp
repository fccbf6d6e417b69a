// The media checks at library scale: the preflight of 100,000 songs (hard
// links to a few real files, MP3s with CDG pairs decoded, karaoke ZIPs
// inspected without decoding) beside ffprobe -show_streams per file over
// 1,000 of them; the interface-thread time of starting a preflight over a
// core library of 100,000 and 500,000 songs; and tag saves of 10 MB and
// 200 MB MP3s beside cp of the same files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <cstdio>
#include <memory>

#include "bench_application.h"
#include "index_fixture.h"
#include "library/file_editor_tags.h"
#include "library/media_validation.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/library.h"
#include "zarn/song_table.h"

using namespace zarn::qtquick;

namespace {

// Must stay a multiple of 1,000: the ffprobe benchmark steps through the songs by kSongs / 1000,
// here every 100th song.
constexpr int kSongs = 100000;
constexpr int kPerFolder = 100;
// With 100,000 songs each copy gets 25,000 links per file type, well under the limit.
constexpr int kSeedCopies = 4;

// True only for a program that started, ended by itself within ten minutes and returned 0. A
// program that cannot be started makes waitForFinished answer false.
bool run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// 300 packets of 24 bytes, 7,200 bytes in all. The first byte of each is 9, the second alternates
// between 1 and 6, and the rest stay zero.
QByteArray cdgPackets() {
  QByteArray bytes(300 * 24, '\0');
  for (int i = 0; i < 300; ++i) {
    bytes[i * 24] = 9;
    bytes[i * 24 + 1] = (i % 2 == 0) ? 1 : 6;
  }
  return bytes;
}

// A file that cannot be opened is left unwritten without a report. For song.cdg the tree notices
// later, because copying a missing file fails.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// 100,000 songs as hard links: MP3+CDG pairs, and karaoke ZIPs.
struct SongTree {
  // Holds the seeds and all links, since a hard link cannot cross file systems. The folder is
  // deleted with the tree.
  QTemporaryDir root;
  QVariantList mp3Songs;
  QVariantList zipSongs;
  // Stays true only while each step succeeds; users must check it before reading the lists, which
  // may be empty or cut short.
  bool ok = false;

  SongTree() {
    benchApplication();
    // ext4 keeps at most 65,000 links to one file: a few seed copies.
    const QString seed = root.filePath("seed");
    QDir().mkpath(seed);
    // Three minutes at 192 kbit/s come to about 4.3 MB. The ID3v2 version 0 makes ffmpeg write no
    // such tag.
    ok = run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=180", "-c:a",
                        "libmp3lame", "-b:a", "192k", "-id3v2_version", "0", seed + "/song.mp3"});
    writeBytes(seed + "/song.cdg", cdgPackets());
    // Stored without compression (-0) and without folder names (-j), so both files sit at the root
    // of the archive.
    ok = ok && run("zip", {"-q", "-0", "-j", seed + "/song.zip", seed + "/song.mp3", seed + "/song.cdg"});
    for (int copy = 0; ok && copy < kSeedCopies; ++copy) {
      for (const QString ext : {"mp3", "cdg", "zip"})
        ok = ok && QFile::copy(seed + "/song." + ext, seed + QStringLiteral("/song%1.%2").arg(copy).arg(ext));
    }
    if (!ok) return;
    mp3Songs.reserve(kSongs);
    zipSongs.reserve(kSongs);
    for (int n = 0; n < kSongs && ok; ++n) {
      const QString folder = root.filePath(QString::asprintf("songs/%04d", n / kPerFolder));
      const QString zips = root.filePath(QString::asprintf("zips/%04d", n / kPerFolder));
      // Runs for n = 0, 100, 200 and so on, before the first link into each folder. The plain
      // assignment hides no earlier failure, as the loop only goes on while ok is true.
      if (n % kPerFolder == 0) ok = QDir().mkpath(folder) && QDir().mkpath(zips);
      const QString mp3 = folder + QString::asprintf("/Artist %06d - Song.mp3", n);
      const QString cdg = folder + QString::asprintf("/Artist %06d - Song.cdg", n);
      const QString zip = zips + QString::asprintf("/Artist %06d - Song.zip", n);
      // Spreads the links over the copies in turn: song 5 links to song1.mp3, song1.cdg and
      // song1.zip.
      const QString from = seed + QStringLiteral("/song%1.").arg(n % kSeedCopies);
      ok = ok && ::link(QFile::encodeName(from + "mp3"), QFile::encodeName(mp3)) == 0 &&
           ::link(QFile::encodeName(from + "cdg"), QFile::encodeName(cdg)) == 0 &&
           ::link(QFile::encodeName(from + "zip"), QFile::encodeName(zip)) == 0;
      const auto entry = [n](const QString& path, const QString& format) {
        return QVariantMap{{"songId", n + 1}, {"title", "Song"}, {"artist", "Artist"},
                           {"path", path},    {"format", format}, {"cdgPath", QString()}};
      };
      mp3Songs.append(entry(mp3, "mp3"));
      zipSongs.append(entry(zip, "zip"));
    }
  }
};

// Built on the first call and shared by the benchmarks that need it, which call this before their
// timed loop. A failed build is not tried again.
SongTree& songTree() {
  static SongTree tree;
  return tree;
}

void runPreflight(benchmark::State& state, bool decoding) {
  SongTree& tree = songTree();
  if (!tree.ok) {
    state.SkipWithError("the song tree could not be made (ffmpeg, zip, hard links)");
    return;
  }
  const QVariantList& songs = decoding ? tree.mp3Songs : tree.zipSongs;
  qint64 issues = 0;
  for (auto _ : state) {
    const QVariantMap result = preflightLibraryMedia(songs, 10000, {});
    issues = result.value("issueCount").toLongLong();
    state.counters["decoderMaxMs"] = result.value("decoderMaxMs").toDouble();
  }
  if (issues != 0) state.SkipWithError("the tree has issues");
  state.SetItemsProcessed(state.iterations() * songs.size());
  // The rate is songs / 1000 per second of an iteration, then inverted, which gives milliseconds
  // per song. A pass of 50 s over 100,000 songs: 100 / 50 = 2, inverted 0.5 ms.
  state.counters["perSongMs"] =
      benchmark::Counter(static_cast<double>(songs.size()) / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void BM_PreflightSongsDecoding(benchmark::State& state) { runPreflight(state, true); }
BENCHMARK(BM_PreflightSongsDecoding)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PreflightSongsWithoutDecoding(benchmark::State& state) { runPreflight(state, false); }
BENCHMARK(BM_PreflightSongsWithoutDecoding)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The reference: ffprobe over 1,000 of the same MP3s, one process a file.
void BM_FfprobeShowStreams1000Files(benchmark::State& state) {
  SongTree& tree = songTree();
  if (!tree.ok) {
    state.SkipWithError("the song tree could not be made");
    return;
  }
  for (auto _ : state) {
    for (int n = 0; n < 1000; ++n) {
      // The stride of 100 takes the first song of each folder. As 100 is a multiple of
      // kSeedCopies, these paths are all links to song0.mp3.
      const QString path = tree.mp3Songs.at(n * (kSongs / 1000)).toMap().value("path").toString();
      QProcess probe;
      probe.setStandardOutputFile(QProcess::nullDevice());
      probe.start("ffprobe", {"-v", "error", "-show_streams", path});
      probe.waitForFinished(60000);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  // Seconds per iteration, which equals milliseconds per file because an iteration covers 1,000
  // files: 40 s means 40 ms each.
  state.counters["perFileMs"] = benchmark::Counter(
      1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Real time is needed here because the work happens in child processes, which this process's own
// CPU time does not show.
BENCHMARK(BM_FfprobeShowStreams1000Files)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The interface thread's share of starting a preflight: the song list and
// the hand-over to the pool.
void BM_PreflightStart(benchmark::State& state) {
  benchApplication();
  const int count = static_cast<int>(state.range(0));
  QTemporaryDir folder;
  zarn::indexer::testing::FixtureIndex fixture;
  fixture.mediaRoot = "/media/karaoke";
  fixture.tracks.reserve(static_cast<size_t>(count));
  // Only an index is written, no media files: the paths are names in a made-up tree of 100 songs a
  // folder, up to folder 4999 at 500,000 songs.
  for (int n = 0; n < count; ++n) {
    char path[96];
    std::snprintf(path, sizeof path, "/media/karaoke/%04d/Artist %06d - Song.mp3", n / 100, n);
    char cdg[96];
    std::snprintf(cdg, sizeof cdg, "/media/karaoke/%04d/Artist %06d - Song.cdg", n / 100, n);
    fixture.tracks.push_back({path, cdg, "Artist " + std::to_string(n), "Song " + std::to_string(n), {}});
  }
  const QString dir = QDir(folder.path()).filePath("index");
  zarn::indexer::testing::writeIndexDirectory(dir.toStdString(), fixture);
  auto operatorState = std::make_unique<ZarnQtQuickOperatorState>();
  // The import answers the number of songs; any other count would time a library of the wrong
  // size.
  if (static_cast<int>(zarn_core_import_index_generation(operatorState->core(), dir.toUtf8().constData())) != count) {
    state.SkipWithError("the library could not be imported");
    return;
  }
  double captureMs = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    // Times the capture and release of a song table alone, as a yardstick for the start below. The
    // counter keeps the last iteration's value.
    zarn_song_table_free(zarn_core_capture_song_table(operatorState->core()));
    captureMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // Restarted so that the capture above stays out of the reported time.
    clock.restart();
    operatorState->runMediaPreflight();
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    // Runs the event loop until the preflight is over, outside the measured time, so that the next
    // iteration does not start while one is in progress.
    if (!QTest::qWaitFor([&] { return !operatorState->mediaPreflightInProgress(); }, 600000)) {
      state.SkipWithError("the preflight did not finish");
      return;
    }
  }
  state.counters["songTableMs"] = captureMs;
}
BENCHMARK(BM_PreflightStart)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// A tag save of an MP3 of `megabytes`, beside cp of the same file.
struct SaveFiles {
  // Deleted with the object, so each call of a benchmark function encodes its MP3 anew, before the
  // timed loop.
  QTemporaryDir root;
  QString source;
  bool ok = false;
  explicit SaveFiles(int megabytes) {
    benchApplication();
    source = root.filePath("source.mp3");
    // 320 kbit/s is 40 kB a second, so 10 MB takes 10 * 1000 / 40 = 250 s of sound and 200 MB
    // takes 5,000 s.
    ok = run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                        QStringLiteral("sine=frequency=440:duration=%1").arg(megabytes * 1000 / 40), "-c:a",
                        "libmp3lame", "-b:a", "320k", source});
  }
};

void BM_TagSave(benchmark::State& state) {
  SaveFiles files(static_cast<int>(state.range(0)));
  if (!files.ok) {
    state.SkipWithError("ffmpeg could not make the MP3");
    return;
  }
  const QString target = files.root.filePath("edited.mp3");
  QFile::copy(files.source, target);
  int n = 0;
  for (auto _ : state) {
    QString error;
    // The title changes with each iteration, so a save never gets the title already in the file.
    // The same target is edited again and again.
    const QVariantMap edits{{"title", QStringLiteral("Title %1").arg(++n)}, {"artist", "Artist"}};
    if (!writeFileEditorTag(target, edits, error)) {
      state.SkipWithError(qPrintable(error));
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * QFileInfo(target).size());
}
BENCHMARK(BM_TagSave)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpReference(benchmark::State& state) {
  SaveFiles files(static_cast<int>(state.range(0)));
  if (!files.ok) {
    state.SkipWithError("ffmpeg could not make the MP3");
    return;
  }
  const QString target = files.root.filePath("copy.mp3");
  // From the second iteration on, cp overwrites the existing copy. The time includes starting the
  // process.
  for (auto _ : state) {
    if (!run("cp", {files.source, target})) {
      state.SkipWithError("cp failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * QFileInfo(files.source).size());
}
BENCHMARK(BM_CpReference)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
