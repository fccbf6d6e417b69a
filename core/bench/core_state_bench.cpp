// Songs added through the C entries, and queue and rotation edits on a full
// night, measured through the same entries the host calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "context/core_context.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

namespace {

// Paths in a scattered order, so the path index sees inserts everywhere.
std::vector<std::string> scatteredPaths(int64_t count) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<size_t>(count));
    // Multiplying by a step coprime with count makes the keys a permutation of 0..count-1, so no
    // path repeats. With count 100,000 the first keys are 0, 35761, 71522 and 7283.
    const uint64_t step = 2654435761u;  // coprime with any count used here
    for (int64_t i = 0; i < count; ++i) {
        uint64_t key = (static_cast<uint64_t>(i) * step) % static_cast<uint64_t>(count);
        paths.push_back("/nonexistent-zarn-bench/Artist " + std::to_string(key % 997) + "/Song " +
                        std::to_string(key) + ".mp3");
    }
    return paths;
}

// Times filling an empty context: creating it and the adds are on the clock, the size check and
// the free are not. A wrong song count turns the run into an error, so refused adds cannot pass
// for fast ones.
void BM_AddSongs(benchmark::State& state) {
    const int64_t count = state.range(0);
    std::vector<std::string> paths = scatteredPaths(count);
    for (auto _ : state) {
        zarn_core* core = zarn_core_create();
        for (const std::string& path : paths) benchmark::DoNotOptimize(zarn_core_add_song(core, path.c_str(), "Title", "Artist", "mp3"));
        state.PauseTiming();
        if (zarn_core_song_count(core) != count) state.SkipWithError("songs were refused");
        zarn_core_free(core);
        state.ResumeTiming();
    }
    state.counters["songs/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AddSongs)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Reference: the same inserts into one flat sorted list of positions.
void BM_AddSongsFlatIndexReference(benchmark::State& state) {
    const int64_t count = state.range(0);
    std::vector<std::string> paths = scatteredPaths(count);
    for (auto _ : state) {
        std::vector<uint64_t> index;
        for (size_t i = 0; i < paths.size(); ++i) {
            // The list holds positions, so the search compares through paths[p]. Finding the slot
            // takes about log2(n) comparisons, but the insert shifts the positions behind it, so
            // the total work grows with the square of count.
            auto at = std::lower_bound(index.begin(), index.end(), paths[i],
                                       [&](uint64_t p, const std::string& key) { return paths[p] < key; });
            index.insert(at, i);
        }
        benchmark::DoNotOptimize(index.data());
    }
    state.counters["songs/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AddSongsFlatIndexReference)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// 10,000 singers with ten queued songs each, round robin: 100,000 entries.
struct FullNight {
    FullNight() {
        core = zarn_core_create();
        for (int i = 0; i < 1000; ++i) {
            std::string path = "/nonexistent-zarn-bench/song" + std::to_string(i) + ".mp3";
            songs.push_back(zarn_core_add_song(core, path.c_str(), "Title", "Artist", "mp3"));
        }
        for (int i = 0; i < 10000; ++i) singers.push_back(zarn_core_add_singer(core, ("Singer " + std::to_string(i)).c_str()));
        // Singers are the inner loop so that requests interleave: singers 0 to 9999, then again
        // from 0. The song index shifts by 7 a round (round 2, singer 5 takes song 19), so a
        // singer's ten songs all differ.
        for (int round = 0; round < 10; ++round)
            for (size_t s = 0; s < singers.size(); ++s)
                zarn_core_enqueue_for_singer(core, songs[(round * 7 + s) % songs.size()], singers[s]);
    }
    ~FullNight() { zarn_core_free(core); }
    zarn_core* core;
    std::vector<int32_t> songs, singers;
};

void BM_QueueAdd(benchmark::State& state) {
    FullNight night;
    zarn_core_remove_queue_entry(night.core, zarn_core_queue_entry_id(night.core, 0));  // room for one
    size_t n = 0;
    for (auto _ : state) {
        int32_t singer = night.singers[n++ % night.singers.size()];
        benchmark::DoNotOptimize(zarn_core_enqueue_for_singer(night.core, night.songs[n % night.songs.size()], singer));
        state.PauseTiming();
        // Drops the new entry straight from the list's end, untimed, so each add meets a queue of
        // 99,999 entries. It relies on the add appending at the back.
        night.core->library.queue.pop_back();
        state.ResumeTiming();
    }
}
// The iteration count is fixed because the library would otherwise call the function several times
// with growing counts, building a whole night for each.
BENCHMARK(BM_QueueAdd)->Unit(benchmark::kMicrosecond)->Iterations(20000)->Repetitions(3);

void BM_QueueMove(benchmark::State& state) {
    FullNight night;
    int32_t entry = zarn_core_queue_entry_id(night.core, 50000);
    int32_t direction = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarn_core_move_queue_entry(night.core, entry, direction));
        // Alternating the sign sends the entry one step away and back, so it stays around the
        // middle of the queue for the whole run.
        direction = -direction;
    }
}
BENCHMARK(BM_QueueMove)->Unit(benchmark::kMicrosecond)->Iterations(20000)->Repetitions(3);

void BM_QueueMoveToSinger(benchmark::State& state) {
    FullNight night;
    size_t n = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 100,000, so the 5,000 iterations look up different positions:
        // 0, 7919, 15838 and on, with 2947 at n = 13. The lookup is inside the timing.
        int32_t entry = zarn_core_queue_entry_id(night.core, static_cast<int32_t>((n * 7919) % 100000));
        int32_t target = night.singers[(n * 31) % night.singers.size()];
        benchmark::DoNotOptimize(zarn_core_move_queue_entry_to_singer_before(night.core, entry, target, 0));
        ++n;
    }
}
BENCHMARK(BM_QueueMoveToSinger)->Unit(benchmark::kMicrosecond)->Iterations(5000)->Repetitions(3);

void BM_RotationMove(benchmark::State& state) {
    FullNight night;
    size_t n = 0;
    for (auto _ : state) {
        // Both multipliers are coprime with 10,000, so the picks spread over all singers: n = 1
        // pairs index 7919 with 4729. The two meet when n is a multiple of 1,000, where a singer
        // is asked to move before itself.
        int32_t singer = night.singers[(n * 7919) % night.singers.size()];
        int32_t before = night.singers[(n * 104729) % night.singers.size()];
        benchmark::DoNotOptimize(zarn_core_move_singer_before(night.core, singer, before));
        ++n;
    }
}
BENCHMARK(BM_RotationMove)->Unit(benchmark::kMicrosecond)->Iterations(20000)->Repetitions(3);

void BM_AdvanceForSinger(benchmark::State& state) {
    FullNight night;
    size_t n = 0;
    for (auto _ : state) {
        int32_t singer = night.singers[n++ % night.singers.size()];
        benchmark::DoNotOptimize(zarn_core_advance_for_singer(night.core, singer));
        state.PauseTiming();
        // Gives the singer a new request, untimed. The 20,000 iterations pass over the 10,000
        // singers twice, and without the refill the queue would shrink as the run goes on.
        zarn_core_enqueue_for_singer(night.core, night.songs[n % night.songs.size()], singer);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AdvanceForSinger)->Unit(benchmark::kMicrosecond)->Iterations(20000)->Repetitions(3);

}  // namespace

namespace {

// Reference: taking one record out of the middle of a 100,000-entry list and
// putting it back, the least that any edit of a contiguous queue costs.
void BM_QueueListMoveReference(benchmark::State& state) {
    FullNight night;
    std::vector<zarn::core::QueueEntry>& queue = night.core->library.queue;
    for (auto _ : state) {
        // The record must be moved out before erase destroys its slot. Erase and insert each shift
        // the 49,999 records behind it, and the list is back in its old order for the next
        // iteration.
        zarn::core::QueueEntry entry = std::move(queue[50000]);
        queue.erase(queue.begin() + 50000);
        queue.insert(queue.begin() + 50000, std::move(entry));
        benchmark::DoNotOptimize(queue.data());
    }
}
BENCHMARK(BM_QueueListMoveReference)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(3);

}  // namespace
