// Operator history at the size limits of a night: 10,000 singers and
// 100,000 queue entries. Figures: ms per transaction (begin, one change,
// commit), per undo and per redo, for a rename (item change only) and a
// queue move (link changes). References: the change alone, and one plain
// copy of the rotation, what a history storing whole states would pay.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "context/core_context.h"
#include "history/operator_history.h"
#include "records/library_state.h"

namespace {

using zarn::core::LibraryState;
using zarn::core::OperatorHistory;

constexpr size_t kSingers = 10000;
constexpr size_t kEntriesPerSinger = 10;

LibraryState& fullNight() {
    static LibraryState* state = [] {
        auto* s = new LibraryState;
        std::vector<int32_t> songs;
        for (int i = 0; i < 2000; ++i)
            songs.push_back(s->addSongFromFile("/nonexistent-zarn-bench/Artist " + std::to_string(i % 97) +
                                                   "/A rather long song title number " + std::to_string(i) + ".mp3",
                                               "A rather long song title " + std::to_string(i), "Artist", "mp3"));
        std::vector<int32_t> singers;
        for (size_t i = 0; i < kSingers; ++i) singers.push_back(s->addSinger("Singer number " + std::to_string(i)));
        for (size_t round = 0; round < kEntriesPerSinger; ++round)
            for (size_t i = 0; i < kSingers; ++i)
                s->enqueueForSinger(songs[(i + round) % songs.size()], singers[i]);
        return s;
    }();
    return *state;
}

enum class Change { Rename, MoveToTop };

// Every call makes a new name, across all runs of the benchmarks.
int64_t nextRename = 0;

void change(LibraryState& state, Change kind) {
    const int64_t i = nextRename++;
    if (kind == Change::Rename) {
        state.updateSinger(state.singers[static_cast<size_t>(i % kSingers)].id, "Renamed " + std::to_string(i));
    } else {
        state.moveQueuedEntryToTop(state.queue[state.queue.size() / 2].id);
    }
}

void checkSize(benchmark::State& bench, const LibraryState& state) {
    if (state.singers.size() != kSingers || state.queue.size() != kSingers * kEntriesPerSinger)
        bench.SkipWithError("the night is not full");
}

void BM_Commit(benchmark::State& bench, Change kind) {
    LibraryState& state = fullNight();
    checkSize(bench, state);
    OperatorHistory history(512);
    for (auto _ : bench) {
        history.beginTransaction(state);
        change(state, kind);
        if (!history.commitTransaction(state)) bench.SkipWithError("no step recorded");
    }
}

// Reference: the same change without a transaction, to tell the history's
// own share of BM_Commit.
void BM_ChangeAloneReference(benchmark::State& bench, Change kind) {
    LibraryState& state = fullNight();
    checkSize(bench, state);
    for (auto _ : bench) change(state, kind);
}

void BM_UndoRedo(benchmark::State& bench, Change kind, bool measureUndo) {
    LibraryState& state = fullNight();
    checkSize(bench, state);
    OperatorHistory history(512);
    history.beginTransaction(state);
    change(state, kind);
    history.commitTransaction(state);
    for (auto _ : bench) {
        if (!measureUndo) bench.PauseTiming();
        bool undone = history.undo(state);
        if (!measureUndo) bench.ResumeTiming();
        if (measureUndo) bench.PauseTiming();
        bool redone = history.redo(state);
        if (measureUndo) bench.ResumeTiming();
        if (!undone || !redone) bench.SkipWithError("undo or redo refused");
    }
}

// The first undo after the history starts over (its first commit, or an
// outside change): the begin that captured the rotation also found whether
// it fits, so this undo too patches only what its step changes.
void BM_FirstUndo(benchmark::State& bench, Change kind) {
    LibraryState& state = fullNight();
    checkSize(bench, state);
    std::optional<OperatorHistory> history;  // each goes while the timing is paused
    for (auto _ : bench) {
        bench.PauseTiming();
        history.emplace(512);
        history->beginTransaction(state);
        change(state, kind);
        history->commitTransaction(state);
        bench.ResumeTiming();
        if (!history->undo(state)) bench.SkipWithError("undo refused");
        bench.PauseTiming();
        change(state, Change::Rename);  // the next history starts from an outside change
        bench.ResumeTiming();
    }
}

// Where that cost went: the begin that captures the rotation and checks it.
void BM_FirstBegin(benchmark::State& bench) {
    LibraryState& state = fullNight();
    checkSize(bench, state);
    std::optional<OperatorHistory> history;
    for (auto _ : bench) {
        bench.PauseTiming();
        history.emplace(512);
        bench.ResumeTiming();
        if (!history->beginTransaction(state)) bench.SkipWithError("begin refused");
    }
}

void BM_WholeRotationCopyReference(benchmark::State& bench) {
    LibraryState& state = fullNight();
    for (auto _ : bench) {
        std::vector<zarn::core::Singer> singers = state.singers;
        std::vector<zarn::core::QueueEntry> queue = state.queue;
        benchmark::DoNotOptimize(singers.data());
        benchmark::DoNotOptimize(queue.data());
    }
}

BENCHMARK_CAPTURE(BM_Commit, rename, Change::Rename)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Commit, move_to_top, Change::MoveToTop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChangeAloneReference, rename, Change::Rename)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChangeAloneReference, move_to_top, Change::MoveToTop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UndoRedo, undo_rename, Change::Rename, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UndoRedo, redo_rename, Change::Rename, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UndoRedo, undo_move_to_top, Change::MoveToTop, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UndoRedo, redo_move_to_top, Change::MoveToTop, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstUndo, rename, Change::Rename)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstUndo, move_to_top, Change::MoveToTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstBegin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRotationCopyReference)->Unit(benchmark::kMillisecond);

}  // namespace
