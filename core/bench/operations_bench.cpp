// The command layer: a cheap named operation through the direct call, a
// job's round trip through the operation job queue, and the state capture
// document of a full night. References in the same run: the C entry the
// cheap operation wraps, and the same document built with a JSON library.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "operations/operation_result.h"
#include "records/library_state.h"
#include "state_document/state_document.h"
#include "zarn/core.h"
#include "zarn/jobs.h"
#include "zarn/operations.h"
#include "zarn/rotation.h"

namespace {

using zarn::core::LibraryState;

// Measures the command layer at three depths: a named pause set against the direct pause call, a
// job submitted and polled to its end, and a large library state written as a JSON document. The
// pause and job runs create their core or queue before the loop and free it after, so only the
// calls are timed. Both document benchmarks read the one library that fullNight builds on first
// use, and neither changes it, so they work from the same records.
void BM_ApiExecutePause(benchmark::State& state) {
    zarn_core* core = zarn_core_create();
    zarn_core_clear_api_parameters(core);
    for (auto _ : state) benchmark::DoNotOptimize(zarn_core_api_execute(core, "pause"));
    zarn_core_free(core);
}
BENCHMARK(BM_ApiExecutePause)->Unit(benchmark::kMicrosecond);

// Reference: the C entry that the operation runs.
void BM_DirectPauseEntry(benchmark::State& state) {
    zarn_core* core = zarn_core_create();
    for (auto _ : state) zarn_core_pause(core);
    zarn_core_free(core);
}
BENCHMARK(BM_DirectPauseEntry)->Unit(benchmark::kMicrosecond);

// Each pass submits one job, polls until it is finished and releases it, so at most one job is
// outstanding at a time.
void BM_JobRoundTrip(benchmark::State& state) {
    zarn_operation_job_queue* queue = zarn_operation_job_queue_create();
    for (auto _ : state) {
        uint64_t id = zarn_operation_job_submit(queue, "pause");
        // The status call takes no job id, so the lookup has to come first in each round. 202
        // means still pending, and the empty body spins instead of sleeping, which would add the
        // sleep's granularity to the result.
        while (zarn_operation_job_lookup(queue, id) == 1 && zarn_operation_job_http_status(queue) == 202) {
        }
        if (zarn_operation_job_http_status(queue) != 200) state.SkipWithError("job did not complete");
        zarn_operation_job_release(queue, id);
    }
    zarn_operation_job_queue_free(queue);
}
// Wall time counts the whole wait, whichever thread runs the job.
BENCHMARK(BM_JobRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 10,000 singers and 100,000 queue entries over 1,000 songs.
const LibraryState& fullNight() {
    static LibraryState night = [] {
        LibraryState built;
        for (int i = 0; i < 1000; ++i) {
            zarn::core::Song song;
            song.path = "/media/Artist " + std::to_string(i % 97) + "/Song " + std::to_string(i) + ".mp3";
            song.title = "Song " + std::to_string(i);
            song.artist = "Artist " + std::to_string(i % 97);
            song.format = "mp3";
            built.addSong(song);
        }
        for (int i = 0; i < 10000; ++i) built.addSinger("Singer " + std::to_string(i));
        // Relies on ids being given out from 1 in the order of adding. i = 12345 queues song 346
        // for singer 2346. Each singer gets ten entries, all of the same song, because 1000
        // divides 10000.
        for (int i = 0; i < 100000; ++i) built.enqueueForSinger(1 + i % 1000, 1 + i % 10000);
        return built;
    }();
    return night;
}

void BM_StateDocument(benchmark::State& state) {
    const LibraryState& night = fullNight();
    // An add or enqueue that was refused would leave a smaller night and a flattering time, so the
    // sizes are checked first.
    if (night.queue.size() != 100000 || night.singers.size() != 10000) state.SkipWithError("night not built");
    for (auto _ : state) {
        // A new result in each pass keeps output from an earlier pass out of the measurement.
        zarn::core::OperationResult result;
        zarn::core::captureCoreState(result, night, nullptr);
        benchmark::DoNotOptimize(result.json.data());
    }
}
BENCHMARK(BM_StateDocument)->Unit(benchmark::kMillisecond);

// Reference: the same lists (first 1,000 of each) and counts with a JSON library.
void BM_StateDocumentWithJsonLibrary(benchmark::State& state) {
    const LibraryState& night = fullNight();
    auto song = [](const zarn::core::Song& s) {
        // ordered_json keeps keys in insertion order, where the plain json type would sort them.
        return nlohmann::ordered_json{{"id", s.id},         {"path", s.path},
                                      {"title", s.title},   {"artist", s.artist},
                                      {"format", s.format}, {"ruzazidProvider", s.ruzazidProvider},
                                      {"cdgPath", s.cdgPath}};
    };
    for (auto _ : state) {
        nlohmann::ordered_json document;
        document["status"] = "ok";
        document["playback"] = {{"status", "stopped"}, {"musicVolume", night.musicVolume}};
        document["library"] = {{"songCount", night.songs.size()}};
        nlohmann::ordered_json singers = nlohmann::ordered_json::array();
        // The fixed bound needs a night with at least 1,000 singers; the queue loop below has the
        // same need. A list of pairs that each start with a string becomes a JSON object.
        for (size_t i = 0; i < 1000; ++i) singers.push_back({{"id", night.singers[i].id}, {"name", night.singers[i].name}});
        document["singers"] = std::move(singers);
        nlohmann::ordered_json queue = nlohmann::ordered_json::array();
        for (size_t i = 0; i < 1000; ++i) {
            const auto& entry = night.queue[i];
            queue.push_back({{"id", entry.id}, {"singerId", entry.singerId}, {"singer", entry.singerName},
                             {"song", song(entry.song)}});
        }
        document["queue"] = std::move(queue);
        // fullNight only queues songs, so there is no current song and the history is empty.
        document["current"] = nullptr;
        document["history"] = nlohmann::ordered_json::array();
        // 10,000 singers and 100,000 queue entries exceed the 1,000 listed, hence true for both;
        // the empty history is complete.
        document["truncated"] = {{"singers", true}, {"queue", true}, {"history", false}};
        // Building the tree and turning it into text are both timed.
        std::string text = document.dump();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_StateDocumentWithJsonLibrary)->Unit(benchmark::kMillisecond);

}  // namespace
