// The media folder scan over a generated tree of MP3+G pairs in nested
// folders (empty files: the scan decides by extension and never reads the
// media), against `find -type f` over the same tree as the reference.
// The first scan writes every pair's sidecar; later scans find them current.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "media_scan/media_folder_scan.h"

namespace zarn::core {
namespace {

namespace fs = std::filesystem;

size_t pairCount() {
    const char* text = std::getenv("ZARN_BENCH_SCAN_PAIRS");
    return text != nullptr ? std::strtoul(text, nullptr, 10) : 100000;
}

// artist folders / album folders / 25 pairs each.
const fs::path& tree() {
    static fs::path* root = [] {
        auto* path = new fs::path(fs::temp_directory_path() / ("zarn-scan-bench-" + std::to_string(::getpid())));
        fs::remove_all(*path);
        size_t pairs = pairCount();
        for (size_t i = 0; i < pairs; ++i) {
            size_t album = i / 25;
            fs::path folder = *path / ("Artist " + std::to_string(album / 40)) / ("Album " + std::to_string(album % 40));
            if (i % 25 == 0) fs::create_directories(folder);
            std::string stem = "SC" + std::to_string(1000 + album) + "-" + std::to_string(i % 25) + " - Artist " +
                               std::to_string(album / 40) + " - Song " + std::to_string(i);
            std::ofstream(folder / (stem + ".mp3"));
            std::ofstream(folder / (stem + ".cdg"));
        }
        std::atexit([] { fs::remove_all(tree()); });
        return path;
    }();
    return *root;
}

void removeSidecars() {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree()))
        if (entry.path().extension() == ".json") fs::remove(entry.path());
}

void BM_FirstScan(benchmark::State& state) {
    const fs::path& root = tree();
    size_t songs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeSidecars();
        state.ResumeTiming();
        songs = scanMediaFolder(root).size();
    }
    state.counters["songs"] = static_cast<double>(songs);
    state.counters["songs/s"] = benchmark::Counter(static_cast<double>(songs) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

void BM_Rescan(benchmark::State& state) {
    const fs::path& root = tree();
    scanMediaFolder(root);  // sidecars in place and current
    size_t songs = 0;
    for (auto _ : state) songs = scanMediaFolder(root).size();
    state.counters["songs"] = static_cast<double>(songs);
    state.counters["songs/s"] = benchmark::Counter(static_cast<double>(songs) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

// The same rescan with the files read and the songs built on the caller's
// thread alone, to show what the workers bring.
void BM_RescanOneWorker(benchmark::State& state) {
    const fs::path& root = tree();
    scanMediaFolder(root, kMediaFolderScanLimits, 1);
    size_t songs = 0;
    for (auto _ : state) songs = scanMediaFolder(root, kMediaFolderScanLimits, 1).size();
    state.counters["songs"] = static_cast<double>(songs);
}

// Wall time of one `find -type f` over the same tree, process start included;
// the tree holds the sidecars a scan writes, as the rescans see it.
void BM_FindReference(benchmark::State& state) {
    static const bool scanned = (scanMediaFolder(tree()), true);
    (void)scanned;
    const std::string command = "find " + tree().string() + " -type f | wc -l";
    long files = 0;
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr || std::fscanf(pipe, "%ld", &files) != 1) {
            if (pipe != nullptr) ::pclose(pipe);
            state.SkipWithError("cannot run find");
            return;
        }
        ::pclose(pipe);
    }
    state.SetLabel("find -type f");
    state.counters["files"] = static_cast<double>(files);
}

BENCHMARK(BM_FindReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FirstScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Rescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RescanOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FindReference)->Name("BM_FindReferenceAfterRescans")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace zarn::core
