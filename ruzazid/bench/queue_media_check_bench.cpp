// The queue media check at 100,000 queued songs (an MP3 and its CD+G each),
// over the media pairs the row rebuild lists, beside a plain stat() loop
// over the same 200,000 files in the same run (aim: within 1.5x).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <string>
#include <vector>

#include "rotation/queue_media_check.h"

using namespace zarn::qtquick;

namespace {

constexpr int kEntries = 100000;
constexpr int kPerFolder = 1000;

bool touch(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return false;
  ::close(descriptor);
  return true;
}

// The queue rows as the rotation publishes them (all their keys), over
// files that exist.
struct QueueTree {
  QTemporaryDir root;
  QVariantList rows;
  QueueMediaPairs pairs;  // as the row rebuild lists them beside the rows
  std::vector<std::string> files;
  bool ok = true;

  QueueTree() {
    rows.reserve(kEntries);
    files.reserve(2 * kEntries);
    for (int n = 0; n < kEntries && ok; ++n) {
      const QString folder = root.filePath(QStringLiteral("Artist %1").arg(n / kPerFolder));
      if (n % kPerFolder == 0) ok = QDir().mkpath(folder);
      const QString stem = QStringLiteral("%1/Artist %2 - Song %3").arg(folder).arg(n / kPerFolder).arg(n);
      const QString mp3 = stem + QStringLiteral(".mp3");
      const QString cdg = stem + QStringLiteral(".cdg");
      for (const QString& path : {mp3, cdg}) {
        files.push_back(path.toStdString());
        ok = ok && touch(files.back());
      }
      rows.append(QVariantMap{{"actionQueueId", n + 1}, {"actionQueueIndex", n}, {"artist", "Artist"},
                              {"cdgPath", cdg}, {"guestName", ""}, {"id", n + 1}, {"issue", ""},
                              {"number", n + 1}, {"partners", QVariantList()}, {"path", mp3},
                              {"performers", "Singer"}, {"provider", ""}, {"queueIndex", n}, {"queuedAt", 0.0},
                              {"singer", "Singer"}, {"singerId", n % 40 + 1}, {"singerKey", "singer"},
                              {"songId", n + 1}, {"title", "Song"}, {"venueRegular", false}});
      pairs.append(queueMediaPair(mp3, cdg));
    }
  }
};

QueueTree& tree() {
  static QueueTree instance;
  return instance;
}

void BM_QueueMediaCheck100000(benchmark::State& state) {
  QueueTree& queue = tree();
  if (!queue.ok) return state.SkipWithError("could not make the queued files");
  const std::atomic_bool running{false};
  for (auto _ : state) {
    const QVariantMap issues = checkQueueMedia(queue.pairs, running);
    if (issues.size() != kEntries || !issues.first().toString().isEmpty()) return state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(issues);
  }
}
BENCHMARK(BM_QueueMediaCheck100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What rows set by other means than the rebuild add: their pairs read from the row maps.
void BM_QueueMediaPairsFromRows100000(benchmark::State& state) {
  QueueTree& queue = tree();
  if (!queue.ok) return state.SkipWithError("could not make the queued files");
  for (auto _ : state) benchmark::DoNotOptimize(queueMediaPairs(queue.rows));
}
BENCHMARK(BM_QueueMediaPairsFromRows100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatLoopReference100000(benchmark::State& state) {
  QueueTree& queue = tree();
  if (!queue.ok) return state.SkipWithError("could not make the queued files");
  for (auto _ : state) {
    int present = 0;
    for (const std::string& file : queue.files) {
      struct stat status {};
      present += ::stat(file.c_str(), &status) == 0 ? 1 : 0;
    }
    if (present != 2 * kEntries) return state.SkipWithError("a file is missing");
    benchmark::DoNotOptimize(present);
  }
}
BENCHMARK(BM_StatLoopReference100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
