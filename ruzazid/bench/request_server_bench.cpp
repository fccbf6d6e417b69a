// The guest search over a library of 500,000 songs, beside the core's
// search alone (aim: within 1.2x): the candidate rows and the two library
// revision reads around them are all it adds.
#include <benchmark/benchmark.h>

#include <string>

#include "remote/request_server_helpers.h"
#include "zarn/core.h"
#include "zarn/library.h"

namespace {

using namespace zarn::qtquick;

constexpr int kSongs = 500000;
constexpr int kLimit = 100;

// 0: a broad query that fills the 100 rows from the front of the library;
// 1: a narrow one that scans the whole library for a few rows.
const char* query(int which) { return which == 0 ? "love song" : "artist 996 love song 4999"; }

zarn_core* library() {
  static zarn_core* core = [] {
    zarn_core* made = zarn_core_create();
    for (int i = 0; i < kSongs; ++i) {
      const std::string path = "/nonexistent-zarn-bench/Artist " + std::to_string(i % 997) + "/Love Song " +
                               std::to_string(i) + ".mp3";
      zarn_core_add_song(made, path.c_str(), ("Love Song " + std::to_string(i)).c_str(), "Artist", "mp3");
    }
    return made;
  }();
  return core;
}

void BM_SearchRemoteQueueCandidates(benchmark::State& state) {
  zarn_core* core = library();
  const QString text = QString::fromLatin1(query(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(searchRemoteQueueCandidates(core, text, kLimit));
}

// The reference: the core's search with the same rows read.
void BM_CoreSearchAlone(benchmark::State& state) {
  zarn_core* core = library();
  for (auto _ : state) {
    const int rows = zarn_core_search(core, query(static_cast<int>(state.range(0))), kLimit);
    for (int row = 0; row < rows; ++row) {
      benchmark::DoNotOptimize(zarn_core_search_result_song_id(core, row));
      benchmark::DoNotOptimize(zarn_core_search_result_title(core, row));
      benchmark::DoNotOptimize(zarn_core_search_result_artist(core, row));
    }
  }
}

}  // namespace

BENCHMARK(BM_SearchRemoteQueueCandidates)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoreSearchAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
