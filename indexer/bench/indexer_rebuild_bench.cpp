// Figures of zarn-indexer's rebuild on generated media trees: walk and
// metadata speed, key building speed and peak memory against the admission
// budget, with `find -type f` over the same tree as the walk's reference;
// and search latency at the largest size with distance 1 and 2.
//
// Trees are made once under the temporary folder and kept between runs
// (zarn-bench-tree-<files>); making the 500,000-file tree takes minutes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "index_build.h"
#include "search/index_search.h"
#include "store/index_loader.h"

namespace zarn::indexer::tool {
namespace {

namespace fs = std::filesystem;

// The literal 16 and 24 passed to pick() are the sizes of the two tables here. Change them
// together: an added entry is not drawn until its number grows, and a removed one leaves reads
// past the end.
constexpr const char* kArtists[] = {"Queen", "Abba", "Adele", "Prince", "Madonna", "Oasis", "Blur", "Muse",
                                    "Toto", "Eagles", "Cher", "Sting", "Bjork", "Pink", "Seal", "Texas"};
constexpr const char* kWords[] = {"love", "night", "heart", "dance", "fire", "rain", "summer", "dream", "river",
                                  "light", "shadow", "golden", "midnight", "rhapsody", "stone", "wild", "blue",
                                  "highway", "forever", "angel", "thunder", "crazy", "little", "sweet"};

// `files` entries, 40 to a folder: about three songs in five, one CDG file
// in five, the rest files the scan ignores.
fs::path mediaTree(size_t files) {
    const fs::path root = fs::temp_directory_path() / ("zarn-bench-tree-" + std::to_string(files));
    // The marker is written after the last file, so a tree left half made by an interrupted run
    // lacks it and is deleted and made again.
    if (fs::exists(root / ".complete")) return root;
    fs::remove_all(root);
    // Seeding with the file count makes a remade tree draw the same names, which keeps figures
    // comparable.
    std::mt19937 random{static_cast<uint32_t>(files)};
    auto pick = [&random](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); };
    fs::path folder;
    for (size_t i = 0; i < files; ++i) {
        // A folder starts every 40 files and a disc every 100 folders: file 4040 opens "disc
        // 1/volume 101".
        if (i % 40 == 0) {
            folder = root / ("disc " + std::to_string(i / 4000)) / ("volume " + std::to_string(i / 40));
            fs::create_directories(folder);
        }
        // The trailing i keeps names distinct when the artist and words repeat.
        const std::string stem = std::string(kArtists[pick(16)]) + " " + std::to_string(i % 977) + " - " +
                                 kWords[pick(24)] + " " + kWords[pick(24)] + " " + std::to_string(i);
        // Of files 5 to 9, the kinds are 0 to 4: 5, 6 and 7 become .mp3, 8 .cdg and 9 .jpg.
        const size_t kind = i % 5;
        const std::string name = kind == 4 ? "cover " + std::to_string(i) + ".jpg"
                                 : kind == 3 ? stem + ".cdg"
                                             : stem + ".mp3";
        std::ofstream(folder / name).put('\0');
    }
    std::ofstream(root / ".complete");
    return root;
}

double peakResidentMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB. It is the high-water mark of the whole process and never
    // falls, so the figure also covers whatever ran earlier; run one size by itself to measure
    // that size.
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_IndexerFindReference(benchmark::State& state) {
    // Called ahead of the timed loop, so making the tree does not count.
    const fs::path tree = mediaTree(size_t(state.range(0)));
    const std::string command = "find '" + tree.string() + "' -type f | wc -l";
    size_t files = 0;
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe || std::fscanf(pipe, "%zu", &files) != 1) state.SkipWithError("find failed");
        if (pipe) ::pclose(pipe);
    }
    state.counters["files"] = double(files);
    // The library multiplies the value by the iterations and divides by the elapsed time: 10,000
    // files, 3 iterations and 0.3 s give 100,000 files per second.
    state.counters["files_per_s"] = benchmark::Counter(double(files), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_IndexerRebuild(benchmark::State& state) {
    const size_t files = size_t(state.range(0));
    const fs::path tree = mediaTree(files);
    const fs::path out = fs::temp_directory_path() / ("zarn-bench-index-" + std::to_string(files));
    BuildSummary summary;
    double scanMs = 0, buildMs = 0;
    for (auto _ : state) {
        ProgramResult<BuildSummary> built = run_build({tree.string()}, out);
        if (!built) {
            state.SkipWithError(built.error().message.c_str());
            return;
        }
        summary = *built;
        // The build's own phase times are summed over the runs, because the benchmark's timer sees
        // only scan and build together.
        scanMs += summary.scanMs;
        buildMs += summary.buildMs;
    }
    const double runs = double(state.iterations());
    state.counters["tracks"] = double(summary.tracks);
    state.counters["keys"] = double(summary.keys);
    // Files times runs over scan seconds: 100,000 files, one run and 500 ms give 200,000 per
    // second. The next two rates follow the same pattern, with keys set against build time.
    state.counters["walk_files_per_s"] = double(files) * runs / (scanMs / 1000.0);
    state.counters["songs_per_s"] = double(summary.tracks) * runs / (scanMs / 1000.0);
    state.counters["keys_per_s"] = double(summary.keys) * runs / (buildMs / 1000.0);
    state.counters["budget_MiB"] = double(summary.budgetBytes) / 1048576.0;
    state.counters["budget_limit_MiB"] = double(AdmissionBudget::kLocalLimit) / 1048576.0;
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}

void BM_IndexerSearch(benchmark::State& state) {
    const size_t files = size_t(state.range(0));
    const fs::path out = fs::temp_directory_path() / ("zarn-bench-index-" + std::to_string(files));
    // An index already present is searched as it stands, including one from an earlier process.
    // Delete the folder to measure a changed builder.
    if (!fs::exists(out / "manifest.json")) {
        ProgramResult<BuildSummary> built = run_build({mediaTree(files).string()}, out);
        if (!built) {
            state.SkipWithError(built.error().message.c_str());
            return;
        }
    }
    IndexResult<LoadedIndex> index = load_index(out);
    if (!index) {
        state.SkipWithError(index.error().c_str());
        return;
    }
    // Some words are misspelt so that distance matters: "rapsody" and "forevr" lack one letter,
    // while "hihgway" swaps two, which plain Levenshtein counts as 2. The last query uses words
    // from neither table.
    const std::vector<std::string> queries = {"queen midnight rapsody", "abba 12 golden", "thunder hihgway",
                                              "sweet angel forevr", "madonna 500 love night", "zzzz nothing here"};
    const uint32_t distance = uint32_t(state.range(1));
    size_t next = 0, matches = 0;
    for (auto _ : state) {
        // Queries are taken in turn, the seventh search repeating the first, so the latency is an
        // average over the mix.
        IndexResult<std::vector<uint32_t>> found = search_tracks(*index, queries[next++ % queries.size()], distance);
        if (!found) {
            state.SkipWithError(found.error().c_str());
            return;
        }
        matches += found->size();
    }
    state.counters["tracks"] = double(index->tracks.size());
    state.counters["matches_per_query"] = double(matches) / double(state.iterations());
}

// Real time is needed here because find runs in child processes, whose CPU time the benchmark's
// own CPU clock does not count.
BENCHMARK(BM_IndexerFindReference)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_IndexerRebuild)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Registered after the rebuild, so in a full run it can find the 500,000-file index already built.
BENCHMARK(BM_IndexerSearch)->Args({500000, 1})->Args({500000, 2})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarn::indexer::tool
