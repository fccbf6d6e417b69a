// The library window's page query and the song search overlay through the
// operator state, at 100,000 and 500,000 songs, each beside the bare core
// entries it is made of (the query and the row reads) in the same run.
// Aims: the host adds at most 2 ms to a 1,000-row page and 1 ms to a
// 250-row search; a search fits the 50 ms typing debounce at 500,000 songs,
// also one that scans the whole library for a word no song has.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

#include "bench_application.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/library.h"
#include "zarn/rotation.h"

using namespace zarn::qtquick;

namespace {

constexpr const char* kWords[] = {"love", "night", "heart", "dance", "fire", "rain", "summer", "dream",
                                  "river", "light", "shadow", "golden", "midnight", "stone", "wild", "blue"};

// One operator state per library size, kept for the whole run.
ZarnQtQuickOperatorState& stateWith(int songs) {
  benchApplication();
  // Never destroyed: at exit the statics a state's teardown uses are gone.
  static auto& states = *new std::map<int, std::unique_ptr<ZarnQtQuickOperatorState>>();
  auto found = states.find(songs);
  if (found != states.end()) return *found->second;
  auto state = std::make_unique<ZarnQtQuickOperatorState>();
  for (int i = 0; i < songs; ++i) {
    const QByteArray path = QStringLiteral("/srv/karaoke/disc %1/Artist %2 - %3 %4 %5.mp3")
                                .arg(i / 4000)
                                .arg(i % 977)
                                .arg(QLatin1String(kWords[i % 16]))
                                .arg(QLatin1String(kWords[(i / 16) % 16]))
                                .arg(i)
                                .toUtf8();
    zarn_core_add_song(state->core(), path.constData(), "", "", "mp3");
  }
  state->setLibraryPageSize(1000);
  return *states.emplace(songs, std::move(state)).first->second;
}

// What the host's row building stands on: every text of every row read.
int readPageRows(zarn_core* core) {
  const int rows = zarn_core_library_page_count(core);
  size_t bytes = 0;
  for (int n = 0; n < rows; ++n) {
    benchmark::DoNotOptimize(zarn_core_library_page_song_id(core, n));
    for (auto read : {zarn_core_library_page_title, zarn_core_library_page_artist, zarn_core_library_page_path,
                      zarn_core_library_page_format, zarn_core_library_page_cdg_path, zarn_core_library_page_provider})
      bytes += std::char_traits<char>::length(read(core, n));
  }
  benchmark::DoNotOptimize(bytes);
  return rows;
}

int readSearchRows(zarn_core* core) {
  const int rows = zarn_core_search_result_count(core);
  size_t bytes = 0;
  for (int n = 0; n < rows; ++n) {
    benchmark::DoNotOptimize(zarn_core_search_result_song_id(core, n));
    for (auto read : {zarn_core_search_result_title, zarn_core_search_result_artist, zarn_core_search_result_path,
                      zarn_core_search_result_cdg_path, zarn_core_search_result_format,
                      zarn_core_search_result_provider})
      bytes += std::char_traits<char>::length(read(core, n));
  }
  benchmark::DoNotOptimize(bytes);
  return rows;
}

// Pages 1, 11, 21, ... so that no answer comes from the page just asked.
int pageFor(int64_t iteration, int songs) { return static_cast<int>((iteration * 10) % (songs / 1000)) + 1; }

void BM_LibraryPageQuery(benchmark::State& state) {
  const int songs = static_cast<int>(state.range(0));
  ZarnQtQuickOperatorState& operatorState = stateWith(songs);
  operatorState.searchLibraryPage(QString(), true);
  int64_t iteration = 0;
  for (auto _ : state) operatorState.goToLibraryPage(pageFor(iteration++, songs));
  if (operatorState.libraryRows().size() != 1000) state.SkipWithError("a page held fewer than 1,000 rows");
}
BENCHMARK(BM_LibraryPageQuery)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareCorePageQuery(benchmark::State& state) {
  const int songs = static_cast<int>(state.range(0));
  zarn_core* core = stateWith(songs).core();
  int64_t iteration = 0;
  int rows = 0;
  for (auto _ : state) {
    const int offset = (pageFor(iteration++, songs) - 1) * 1000;
    benchmark::DoNotOptimize(zarn_core_query_library_page(core, "", offset, 1000, 0, 0, 0, 0, ""));
    rows = readPageRows(core);
  }
  if (rows != 1000) state.SkipWithError("a page held fewer than 1,000 rows");
}
BENCHMARK(BM_BareCorePageQuery)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument 1: a word every 16th song has (250 rows at once); 0: a word no
// song has, so the whole library is scanned.
const char* searchWord(int64_t common) { return common != 0 ? "golden" : "zanzibar"; }

void BM_LibraryOverlaySearch(benchmark::State& state) {
  const int songs = static_cast<int>(state.range(0));
  ZarnQtQuickOperatorState& operatorState = stateWith(songs);
  const QString query = QString::fromLatin1(searchWord(state.range(1)));
  for (auto _ : state) operatorState.searchLibrary(query);
  if (operatorState.searchResults().size() != (state.range(1) != 0 ? 250 : 0))
    state.SkipWithError("unexpected number of rows");
}
BENCHMARK(BM_LibraryOverlaySearch)
    ->ArgsProduct({{100000, 500000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BareCoreSearch(benchmark::State& state) {
  const int songs = static_cast<int>(state.range(0));
  zarn_core* core = stateWith(songs).core();
  const char* word = searchWord(state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(zarn_core_search_with_provider(core, word, 250, 0, 0, 0, 0, ""));
    benchmark::DoNotOptimize(readSearchRows(core));
  }
}
BENCHMARK(BM_BareCoreSearch)->ArgsProduct({{100000, 500000}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// 1,000 library rows queued for a singer at once against a 10,000-entry
// queue, with Safety Mode's duplicate check on (aim: under 50 ms). The rows
// added are taken out again between runs, untimed.
void BM_QueueThousandLibraryRows(benchmark::State& state) {
  ZarnQtQuickOperatorState& operatorState = stateWith(100000);
  zarn_core* core = operatorState.core();
  while (zarn_core_singer_count(core) < 20) zarn_core_add_singer(core, QByteArray::number(zarn_core_singer_count(core)).constData());
  for (int n = zarn_core_queue_count(core); n < 10000; ++n)
    zarn_core_enqueue_for_singer(core, zarn_core_song_id(core, 50000 + n), zarn_core_singer_id(core, 1 + n % 19));
  operatorState.setSafetyMode(true);
  operatorState.setLibraryPageSize(1000);
  operatorState.searchLibraryPage(QString(), true);
  QVariantList rows;
  for (int i = 0; i < 1000; ++i) rows.append(i);
  // The queue was filled behind the Session Timeline's back: the first
  // request finds its history stale and starts it afresh.
  operatorState.queueLibraryResults(rows, 0);
  const auto removeAdded = [&] {
    QVariantList added;
    for (int n = 10000; n < zarn_core_queue_count(core); ++n) added.append(zarn_core_queue_entry_id(core, n));
    if (!added.isEmpty()) operatorState.removeQueueEntries(added);
  };
  removeAdded();
  bool allQueued = true;
  for (auto _ : state) {
    operatorState.queueLibraryResults(rows, 0);
    state.PauseTiming();
    allQueued = allQueued && zarn_core_queue_count(core) == 11000;
    removeAdded();
    state.ResumeTiming();
  }
  if (!allQueued) state.SkipWithError(qPrintable("the rows were not all queued: " + operatorState.status()));
}
BENCHMARK(BM_QueueThousandLibraryRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
