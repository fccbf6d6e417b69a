// CD+G rendering of a ten-minute song: the realtime factor of playing it
// from start to end at the screen's frame rate, and the worst seek once the
// checkpoints are prepared. Reference in the same run: FFmpeg's CD+G decoder
// on the same file (decoding only, to the null muxer), when ffmpeg is there.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cdg/cdg_renderer.h"

namespace zarn::core {
namespace {

constexpr uint64_t kSongSeconds = 600;
constexpr uint64_t kSongPackets = kSongSeconds * kCdgPacketsPerSecond;

// Laid out as karaoke CDG writers do: a page every 20 s (a repeated clearing
// preset, border, colour table, the lyric lines drawn as tiles), then word
// highlighting in XOR tiles, with packets of other channels between.
std::filesystem::path songFile() {
    static const std::filesystem::path path = [] {
        const auto file = std::filesystem::temp_directory_path() / ("zarn-cdg-bench-" + std::to_string(getpid()) + ".cdg");
        std::mt19937 random(42);
        std::string bytes(kSongPackets * kCdgPacketBytes, '\0');
        auto put = [&](uint64_t index, uint8_t instruction, std::initializer_list<uint8_t> data) {
            uint8_t* p = reinterpret_cast<uint8_t*>(bytes.data()) + index * kCdgPacketBytes;
            p[0] = 9;
            p[1] = instruction;
            std::copy(data.begin(), data.end(), p + 4);
        };
        for (uint64_t i = 0; i < kSongPackets; ++i) {
            const uint64_t inPage = i % 6000;
            const auto r = [&](int n) { return static_cast<uint8_t>(random() % n); };
            if (inPage < 16) put(i, 1, {r(16), static_cast<uint8_t>(inPage)});
            else if (inPage == 16) put(i, 2, {r(16)});
            else if (inPage == 17 || inPage == 18) put(i, inPage == 17 ? 30 : 31, {r(64), r(64), r(64), r(64), r(64), r(64)});
            else if (random() % 4 != 0) {
                const uint8_t instruction = inPage < 1500 ? 6 : 38;
                put(i, instruction, {r(16), r(16), r(18), r(50), r(64), r(64), r(64), r(64), r(64), r(64), r(64),
                                     r(64), r(64), r(64), r(64), r(64)});
            } else if (random() % 200 == 0) {
                put(i, random() % 2 ? 20 : 24, {r(16), static_cast<uint8_t>(r(3) << 4), static_cast<uint8_t>(r(3) << 4)});
            }
        }
        std::ofstream(file, std::ios::binary) << bytes;
        std::atexit([] { std::filesystem::remove(std::filesystem::temp_directory_path() /
                                                  ("zarn-cdg-bench-" + std::to_string(getpid()) + ".cdg")); });
        return file;
    }();
    return path;
}

void BM_CdgSequentialPlayback(benchmark::State& state) {
    const double framesPerSecond = static_cast<double>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CdgRenderer renderer;
        if (!renderer.loadFile(songFile())) state.SkipWithError("CDG song did not load");
        state.ResumeTiming();
        const auto frames = static_cast<uint64_t>(kSongSeconds * framesPerSecond);
        for (uint64_t frame = 0; frame <= frames; ++frame) renderer.renderTo(frame / framesPerSecond);
        benchmark::DoNotOptimize(renderer.renderGeneration());
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(kSongSeconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CdgSequentialPlayback)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_CdgPrepareCheckpoints(benchmark::State& state) {
    CdgRenderer renderer;
    renderer.loadFile(songFile());
    for (auto _ : state) benchmark::DoNotOptimize(renderer.prepareSeekCheckpoints({}));
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(kSongSeconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CdgPrepareCheckpoints)->Unit(benchmark::kMillisecond);

// Every seek that replays the most: from the song's end back to just before
// each checkpoint, and forward from each checkpoint to just before the next.
void BM_CdgWorstSeek(benchmark::State& state) {
    CdgRenderer renderer;
    renderer.loadFile(songFile());
    renderer.prepareSeekCheckpoints({});
    const double interval = static_cast<double>(renderer.checkpointInterval()) / kCdgPacketsPerSecond;
    double worst = 0;
    for (auto _ : state) {
        for (double target = interval - 0.01; target < kSongSeconds; target += interval) {
            state.PauseTiming();
            renderer.renderTo(kSongSeconds);
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            renderer.renderTo(target);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            worst = std::max(worst, took.count());
        }
    }
    state.counters["worst_seek_ms"] = worst;
}
BENCHMARK(BM_CdgWorstSeek)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FfmpegCdgDecodeReference(benchmark::State& state) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        state.SkipWithError("ffmpeg is not installed (scripts/setup installs it)");
        return;
    }
    const std::string command = "ffmpeg -v error -threads 1 -i " + songFile().string() + " -f null - 2>/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(kSongSeconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FfmpegCdgDecodeReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace zarn::core
