// Event snapshot capture with a full history of 100,000 entries (plus 200
// singers and 1,000 queued songs): the first capture copies the history,
// a capture with the history unchanged only shares it. Reference: one plain
// copy of the history list. And the largest night's capture (10,000
// singers, 20,000 queued, the history unchanged), beside a plain copy of
// its singer and queue records.
#include <benchmark/benchmark.h>

#include <string>

#include "context/core_context.h"
#include "zarn/core.h"
#include "zarn/snapshot.h"

namespace {

// Times event snapshots of two prebuilt cores, one with a long history and one with many singers
// and queue entries, beside plain vector copies of the same records. Each core is built on the
// first call, shared by its benchmarks and kept until the process ends. Captures depend on the
// library's history revision: raising it before a capture forces a new history copy, while leaving
// it alone lets the capture share the earlier one. Snapshots are freed and copies emptied with the
// timer paused, so the figures cover making them and not tearing them down.
zarn_core* fullHistory() {
    static zarn_core* core = [] {
        zarn_core* c = zarn_core_create();
        zarn::core::LibraryState& state = c->library;
        std::vector<int32_t> songs;
        for (int i = 0; i < 1000; ++i)
            songs.push_back(state.addSongFromFile("/nonexistent-zarn-bench/Artist " + std::to_string(i % 97) +
                                                      "/A rather long song title number " + std::to_string(i) + ".mp3",
                                                  "A rather long song title " + std::to_string(i), "Artist", "mp3"));
        std::vector<int32_t> singers;
        for (int i = 0; i < 200; ++i) singers.push_back(state.addSinger("Singer number " + std::to_string(i)));
        for (int i = 0; i < 100000; ++i) {
            zarn::core::HistoryEntry entry;
            // Singers repeat every 200 entries and songs every 1,000, and the name below uses the
            // same remainder so that it fits the id. Entry 1234 has singer index 34, song index
            // 234 and a playedAt of 1700001234.
            entry.singerId = singers[static_cast<size_t>(i) % singers.size()];
            entry.singerName = "Singer number " + std::to_string(i % 200);
            entry.song = *state.findSongById(songs[static_cast<size_t>(i) % songs.size()]);
            entry.playedAt = 1.7e9 + i;
            state.appendHistory(std::move(entry));
        }
        // 1,000 songs over 200 singers puts five entries in the queue for each singer.
        for (int i = 0; i < 1000; ++i)
            state.enqueueForSinger(songs[static_cast<size_t>(i)], singers[static_cast<size_t>(i) % singers.size()]);
        return c;
    }();
    return core;
}

void BM_CaptureFirst(benchmark::State& bench) {
    zarn_core* core = fullHistory();
    for (auto _ : bench) {
        // Needed in every pass: without it only the first capture could copy the history, and the
        // rest would measure sharing.
        ++core->library.historyRevision;  // as after a finished song
        zarn_event_snapshot* snapshot = zarn_core_capture_event_snapshot(core);
        // A short history would make the capture look faster than it is, so the run is marked as
        // failed.
        if (zarn_event_snapshot_history_count(snapshot) != 100000) bench.SkipWithError("history is not full");
        bench.PauseTiming();
        zarn_event_snapshot_free(snapshot);
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_CaptureFirst)->Unit(benchmark::kMillisecond);

void BM_CaptureUnchanged(benchmark::State& bench) {
    zarn_core* core = fullHistory();
    // This untimed capture takes the history copy, so the timed ones find the revision unchanged
    // even when this benchmark runs alone or after one that raised it.
    zarn_event_snapshot_free(zarn_core_capture_event_snapshot(core));
    for (auto _ : bench) {
        zarn_event_snapshot* snapshot = zarn_core_capture_event_snapshot(core);
        if (zarn_event_snapshot_history_count(snapshot) != 100000) bench.SkipWithError("history is not full");
        bench.PauseTiming();
        zarn_event_snapshot_free(snapshot);
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_CaptureUnchanged)->Unit(benchmark::kMillisecond);

void BM_HistoryCopyReference(benchmark::State& bench) {
    zarn_core* core = fullHistory();
    for (auto _ : bench) {
        std::vector<zarn::core::HistoryEntry> copy = core->library.history;
        benchmark::DoNotOptimize(copy.data());
        bench.PauseTiming();
        // The 100,000 entries and their strings are destroyed here, while the timer is paused.
        copy = {};
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_HistoryCopyReference)->Unit(benchmark::kMillisecond);

// Builds a core apart from fullHistory's, with no history entries, so captures of it are dominated
// by singers and queue. 20,000 entries over 10,000 singers gives two each: i = 12345 pairs song
// index 345 with singer index 2345.
zarn_core* largestNight() {
    static zarn_core* core = [] {
        zarn_core* c = zarn_core_create();
        zarn::core::LibraryState& state = c->library;
        std::vector<int32_t> songs;
        for (int i = 0; i < 2000; ++i)
            songs.push_back(state.addSongFromFile("/media/karaoke/Artist " + std::to_string(i) + " - Song " +
                                                      std::to_string(i) + ".mp3",
                                                  "Song Title", "Artist Name", "MP3"));
        std::vector<int32_t> singers;
        for (int i = 0; i < 10000; ++i) singers.push_back(state.addSinger("Singer " + std::to_string(i)));
        for (int i = 0; i < 20000; ++i)
            state.enqueueForSinger(songs[static_cast<size_t>(i) % songs.size()], singers[static_cast<size_t>(i) % singers.size()]);
        return c;
    }();
    return core;
}

void BM_CaptureLargestNight(benchmark::State& bench) {
    zarn_core* core = largestNight();
    // Any work done only by a core's first capture is kept out of the timed loop.
    zarn_event_snapshot_free(zarn_core_capture_event_snapshot(core));
    for (auto _ : bench) {
        zarn_event_snapshot* snapshot = zarn_core_capture_event_snapshot(core);
        if (zarn_event_snapshot_queue_count(snapshot) != 20000) bench.SkipWithError("queue is not full");
        bench.PauseTiming();
        zarn_event_snapshot_free(snapshot);
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_CaptureLargestNight)->Unit(benchmark::kMillisecond);

// Copies just the two record lists, as a floor to read the largest night's capture against.
void BM_QueueRecordsCopyReference(benchmark::State& bench) {
    zarn_core* core = largestNight();
    for (auto _ : bench) {
        std::vector<zarn::core::Singer> singers = core->library.singers;
        std::vector<zarn::core::QueueEntry> queue = core->library.queue;
        benchmark::DoNotOptimize(queue.data());
        bench.PauseTiming();
        // Both lists are emptied under the paused timer, as the history copy is above.
        singers = {};
        queue = {};
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_QueueRecordsCopyReference)->Unit(benchmark::kMillisecond);

}  // namespace
