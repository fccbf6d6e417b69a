// Figures of the index store: key map build speed and size, load time and
// memory, search latency against a brute-force scan of the same keys, and
// the largest library that fits the admission budget.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "index_fixture.h"
#include "keymap/key_map.h"
#include "keymap/prefix_automaton.h"
#include "keymap/raw/builder.h"
#include "provider/ruzazid_provider_catalog.h"
#include "search/index_key.h"
#include "search/index_search.h"
#include "store/index_loader.h"
#include "store/index_path.h"

namespace zarn::indexer {
namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot distort a figure.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A word list of made-up but pronounceable words, so keys share prefixes
// and suffixes the way song titles do.
std::vector<std::string> vocabulary(size_t count, std::mt19937& random) {
    static const char* syllables[] = {"la", "ve", "mo", "ri", "tan", "go", "sun", "day", "ner", "ka",
                                      "lo", "mi", "be", "shi", "nd", "ro", "ck", "al", "ey", "tor"};
    std::set<std::string> words;
    std::uniform_int_distribution<int> pick(0, 19), length(1, 4);
    // Repeated words do not grow the set, so the loop ends only if enough distinct words exist.
    // One to four of 20 syllables give at most 20 + 400 + 8,000 + 160,000 = 168,420; the largest
    // count asked for here is 50,000.
    while (words.size() < count) {
        std::string word;
        for (int n = length(random); n > 0; --n) word += syllables[pick(random)];
        words.insert(word);
    }
    return {words.begin(), words.end()};
}

// Words may repeat within a phrase. The list must not be empty, and capital expects words that
// start with a to z, as those of vocabulary() do.
std::string phrase(const std::vector<std::string>& words, int count, std::mt19937& random, bool capital) {
    std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
    std::string out;
    for (int i = 0; i < count; ++i) {
        std::string word = words[pick(random)];
        if (capital) word[0] = char(word[0] - 'a' + 'A');
        if (i) out += ' ';
        out += word;
    }
    return out;
}

// A karaoke library: songs by a pool of artists, most songs on several
// discs of different providers, titles from a common vocabulary.
testing::FixtureIndex library(size_t tracks) {
    std::mt19937 random(42);
    const std::vector<std::string> words = vocabulary(6000, random);
    // 500,000 tracks share 125,000 songs by 25,000 artists, so a song has four tracks on average.
    // The minimum of 10 songs still gives two artists, which keeps the ranges below valid.
    const size_t songCount = std::max<size_t>(tracks / 4, 10);
    std::vector<std::string> artists;
    for (size_t i = 0; i < songCount / 5; ++i) artists.push_back(phrase(words, 1 + int(i % 3), random, true));
    std::uniform_int_distribution<size_t> artist(0, artists.size() - 1);
    // Draws 0 to 108, both included. The 37 values from 0 to 36 select a catalog entry, so about a
    // third of the tracks get a provider and the rest keep the default. The catalog must have at
    // least 37 entries.
    std::uniform_int_distribution<int> titleWords(1, 5), providerPick(0, 36 * 3);
    std::vector<std::pair<std::string, std::string>> songs;
    for (size_t i = 0; i < songCount; ++i) songs.emplace_back(artists[artist(random)], phrase(words, titleWords(random), random, true));
    std::uniform_int_distribution<size_t> song(0, songs.size() - 1);
    testing::FixtureIndex index;
    index.mediaRoot = "/media/karaoke";
    for (size_t i = 0; i < tracks; ++i) {
        testing::FixtureTrack t;
        std::tie(t.artist, t.title) = songs[song(random)];
        const int provider = providerPick(random);
        if (provider < 37) t.provider = std::string(core::ruzazidProviderCatalog[provider].code);
        // Track 42 gets the folder d0000042. The number keeps media paths distinct although many
        // tracks share artist and title. 24 characters hold even a 20-digit size_t.
        char folder[24];
        std::snprintf(folder, sizeof folder, "%07zu", i);
        t.mediaPath = std::string("d") + folder + "/" + t.artist + " - " + t.title + ".mp3";
        t.cdgPath = std::string("d") + folder + "/" + t.artist + " - " + t.title + ".cdg";
        index.tracks.push_back(std::move(t));
    }
    return index;
}

// One written index per size, kept for the whole run.
const std::filesystem::path& writtenLibrary(size_t tracks) {
    // Static, so later benchmarks reuse the files, and the returned path stays valid until the
    // program ends.
    static std::map<size_t, std::unique_ptr<testing::TemporaryFolder>> folders;
    auto& folder = folders[tracks];
    if (!folder) {
        folder = std::make_unique<testing::TemporaryFolder>();
        testing::writeIndexDirectory(folder->path(), library(tracks));
    }
    return folder->path();
}

void BM_KeyMapBuild(benchmark::State& state) {
    const size_t count = size_t(state.range(0));
    std::mt19937 random(7);
    const std::vector<std::string> words = vocabulary(50000, random);
    std::vector<std::string> keys;
    std::uniform_int_distribution<int> length(1, 4);
    while (keys.size() < count) {
        // Makes 5% more phrases than are lacking, but duplicates can take far more than that. For
        // 1,000,000 keys the first round makes 1,050,000 phrases, about a quarter of them single
        // words, of which at most 50,000 are distinct. The outer loop therefore sorts, removes
        // duplicates and fills up again.
        for (size_t more = count - keys.size() + count / 20; more > 0; --more) {
            keys.push_back(phrase(words, length(random), random, false));
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    }
    // Dropping keys at random keeps the rest sorted and distinct.
    while (keys.size() > count) {
        const size_t drop = keys.size() - count;
        // Clears evenly spaced keys; the empty string can mark them because a phrase has at least
        // one word. With 1,050 keys and 1,000 wanted, drop is 50 and stride 21, so indexes 0, 21
        // and so on to 1,029 go and exactly 1,000 remain.
        for (size_t i = 0, stride = keys.size() / drop; i < drop; ++i) keys[i * stride].clear();
        keys.erase(std::remove(keys.begin(), keys.end(), std::string()), keys.end());
    }
    uint64_t keyBytes = 0;
    for (const std::string& key : keys) keyBytes += key.size();
    for (auto _ : state) {
        const auto start = Clock::now();
        keymap::raw::Builder builder;
        for (const std::string& key : keys) {
            if (!builder.insert(key).ok()) state.SkipWithError("key refused");
        }
        const std::vector<uint8_t> bytes = builder.finish();
        // Covers the inserts and finish(), so keys_per_s is the rate of the whole build.
        const double seconds = msSince(start) / 1000;
        state.counters["keys"] = double(keys.size());
        state.counters["keys_per_s"] = double(keys.size()) / seconds;
        state.counters["bytes_per_key"] = double(bytes.size()) / double(keys.size());
        state.counters["key_text_bytes_per_key"] = double(keyBytes) / double(keys.size());
        state.counters["map_MiB"] = double(bytes.size()) / 1048576.0;
    }
}
// One iteration is enough for builds this long. 16,000,000 is also the key count that
// BM_LargestLibrary uses as a bound.
BENCHMARK(BM_KeyMapBuild)->Arg(1000000)->Arg(16000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A figure of /proc/self/status in KiB: VmRSS now, VmHWM the peak.
uint64_t statusKiB(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    uint64_t value = 0;
    const size_t length = std::strlen(field);
    while (status && std::fgets(line, sizeof line, status)) {
        // Skips the name and its colon; strtoull then passes over the blanks and stops before the
        // unit, so a line "VmRSS:  1234 kB" gives 1234. The result stays 0 if no line matches.
        if (std::strncmp(line, field, length) == 0) value = std::strtoull(line + length + 1, nullptr, 10);
    }
    if (status) std::fclose(status);
    return value;
}

// Loads in a child process, so the peak resident size belongs to the load.
void BM_Load(benchmark::State& state) {
    // Fetched before the fork, so writing the library counts neither in the child's time nor in
    // its memory.
    const std::filesystem::path& root = writtenLibrary(size_t(state.range(0)));
    for (auto _ : state) {
        int pipe[2];
        if (::pipe(pipe) != 0) state.SkipWithError("pipe");
        const pid_t child = ::fork();
        if (child == 0) {
            // Start from what the child really holds, with the peak reset to it.
            ::malloc_trim(0);
            if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
                // On Linux, writing 5 to this file resets VmHWM to the present resident size.
                // Without the reset, an earlier peak could hide that of the load.
                std::fputs("5", clear);
                std::fclose(clear);
            }
            const uint64_t before = statusKiB("VmRSS");
            const auto start = Clock::now();
            IndexResult<LoadedIndex> index = load_index(root);
            if (!index) std::fprintf(stderr, "load: %s\n", index.error().c_str());
            // Time in ms, peak growth in MiB, admitted MiB and a success flag. The array is the
            // whole message to the parent, which has to read the same four values in the same
            // order.
            double figures[4] = {msSince(start), 0, 0, index.ok() ? 1.0 : 0.0};
            figures[1] = double(statusKiB("VmHWM") - before) / 1024.0;
            figures[2] = index.ok() ? double(index->budget.charged()) / 1048576.0 : 0;
            (void)!::write(pipe[1], figures, sizeof figures);
            ::_exit(0);
        }
        double figures[4] = {};
        if (::read(pipe[0], figures, sizeof figures) != sizeof figures || figures[3] != 1.0) {
            state.SkipWithError("load failed");
        }
        ::waitpid(child, nullptr, 0);
        ::close(pipe[0]);
        ::close(pipe[1]);
        // Takes seconds and goes with UseManualTime() below, so the cost of forking and of waiting
        // for the child stays out of the reported time.
        state.SetIterationTime(figures[0] / 1000);
        state.counters["load_ms"] = figures[0];
        state.counters["peak_MiB"] = figures[1];
        state.counters["admitted_MiB"] = figures[2];
    }
}
BENCHMARK(BM_Load)->Arg(50000)->Arg(500000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Edit distance over bytes, kept in a single row. Up to limit the result is exact; beyond it, it
// is just some larger value, so callers may only compare it with the limit. For "sun" and "son"
// with limit 1 the row goes 0 1 2 3, then 1 0 1 2, then 2 1 1 2, then 3 2 2 1, and the last cell
// gives 1.
uint32_t boundedDistance(std::string_view a, std::string_view b, uint32_t limit) {
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
    std::vector<uint32_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = uint32_t(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        uint32_t diagonal = row[0], best = row[0] = uint32_t(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saves the cell from the previous row before it is overwritten; the next column needs
            // it as its diagonal.
            const uint32_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
            diagonal = up;
            best = std::min(best, row[j]);
        }
        // The smallest value of a row never falls from one row to the next, so the final distance
        // must be over the limit too.
        if (best > limit) return limit + 1;
    }
    return row[b.size()];
}

struct SearchFixture {
    std::unique_ptr<LoadedIndex> index;
    std::vector<std::string> keys;  // every key, in key order
    std::vector<std::string> queries;
};

SearchFixture& searchFixture() {
    // Built on the first call and then shared by all four search runs, so each of them sees the
    // same keys and queries.
    static SearchFixture fixture = [] {
        SearchFixture f;
        const std::filesystem::path& root = writtenLibrary(500000);
        IndexResult<LoadedIndex> index = load_index(root);
        if (!index) std::abort();
        f.index = std::make_unique<LoadedIndex>(std::move(*index));
        const keymap::PrefixAutomaton everything("");
        keymap::KeyStream all(f.index->keyMap, everything);
        while (all.next()) f.keys.emplace_back(all.key());
        // What a host types: a title, or artist and title, often with a slip.
        std::mt19937 random(99);
        std::uniform_int_distribution<size_t> track(0, f.index->tracks.size() - 1);
        for (int i = 0; i < 200; ++i) {
            const IndexTrack& t = f.index->tracks[track(random)];
            std::string query = (i % 2) ? t.title : t.artist + " " + t.title;
            // Two of three queries get the slip: "Sunday" becomes "Sunxay". No syllable of the
            // vocabulary contains an x, so a letter is truly changed; if the middle is a space,
            // two words run together.
            if (i % 3 && query.size() > 3) query[query.size() / 2] = 'x';
            f.queries.push_back(query);
        }
        return f;
    }();
    return fixture;
}

// The same answer as indexer::search, by testing every key.
size_t bruteForce(const std::vector<std::string>& keys, const std::string& normalized, uint32_t distance, bool prefix) {
    const std::vector<std::string> variants = query_variants(normalized);
    // One flag per key, so a key that several variants match is counted once.
    std::vector<bool> hit(keys.size(), false);
    size_t count = 0;
    for (const std::string& variant : variants) {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (hit[i]) continue;
            // A key shorter than the variant compares unequal, so it cannot count as a prefix
            // match.
            const bool match = prefix ? keys[i].compare(0, variant.size(), variant) == 0
                                      : boundedDistance(variant, keys[i], distance) <= distance;
            if (match) {
                hit[i] = true;
                ++count;
            }
        }
    }
    return count;
}

// Takes the sorted value at rank p times the count, without interpolation. 200 timings give index
// 100 for p50 and 198 for p99; 20 scans give index 19 for p99, which is simply the slowest. No
// values give 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void BM_Search(benchmark::State& state) {
    SearchFixture& f = searchFixture();
    // A negative argument selects prefix mode; otherwise the argument is the edit distance of a
    // fuzzy search.
    const bool prefix = state.range(0) < 0;
    const uint32_t distance = prefix ? 0 : uint32_t(state.range(0));
    const SearchMode mode = prefix ? SearchMode::Prefix : SearchMode::Fuzzy;
    for (auto _ : state) {
        // The automaton runs first, so the scans do not cool its caches.
        std::vector<double> fast, slow;
        std::vector<std::optional<size_t>> counts;
        for (const std::string& query : f.queries) {
            const std::string normalized = normalize_key(query);
            const auto start = Clock::now();
            IndexResult<std::vector<uint64_t>> found = search(*f.index, normalized, distance, mode);
            fast.push_back(msSince(start));
            // An empty optional marks a refused search, which keeps it apart from one that found
            // nothing. Its time still counts in the fast figures.
            counts.push_back(found ? std::optional<size_t>(found->size()) : std::nullopt);
        }
        size_t refused = 0, mismatched = 0;
        for (size_t i = 0; i < f.queries.size(); ++i) {
            if (!counts[i]) {
                ++refused;
                continue;
            }
            // Scanning every key is slow, so just queries 0, 10, 20 and so on are checked, at most
            // 20 per run. These are all even, so they are artist and title queries.
            if (i % 10) continue;
            const auto start = Clock::now();
            const size_t expected = bruteForce(f.keys, normalize_key(f.queries[i]), distance, prefix);
            slow.push_back(msSince(start));
            // Compares the number of hits, not which keys were hit.
            if (expected != *counts[i]) ++mismatched;
        }
        state.counters["keys"] = double(f.keys.size());
        state.counters["p50_ms"] = percentile(fast, 0.50);
        state.counters["p99_ms"] = percentile(fast, 0.99);
        state.counters["brute_p50_ms"] = percentile(slow, 0.50);
        state.counters["brute_p99_ms"] = percentile(slow, 0.99);
        state.counters["speedup_p50"] = percentile(slow, 0.50) / percentile(fast, 0.50);
        state.counters["refused"] = double(refused);
        state.counters["mismatched"] = double(mismatched);
    }
}
BENCHMARK(BM_Search)->Arg(-1)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);

// What a build and a load of this library charge, per track, from the
// written index (the builder's charges follow its rules for the same keys).
void BM_LargestLibrary(benchmark::State& state) {
    for (auto _ : state) {
        const size_t tracks = 500000;
        const std::filesystem::path& root = writtenLibrary(tracks);
        IndexResult<LoadedIndex> index = load_index(root);
        if (!index) {
            state.SkipWithError(index.error().c_str());
            continue;
        }
        // Takes 64 MiB off as the fixed part of the charge, so what remains can be scaled with the
        // number of tracks.
        const double loadPerTrack = double(index->budget.charged() - 67108864) / double(tracks);
        // The builder: 128 MiB up front, 2 x media path + 384 per track,
        // 2 x key + 136 per key and 8 per further posting entry.
        double build = 0;
        for (const IndexTrack& t : index->tracks) build += 2.0 * double(t.mediaPath.size()) + 384;
        const keymap::PrefixAutomaton everything("");
        keymap::KeyStream all(index->keyMap, everything);
        uint64_t keyCount = 0;
        while (all.next()) {
            build += 2.0 * double(all.key().size()) + 136;
            ++keyCount;
        }
        // The 136 bytes per key already cover its first entry, so only the entries beyond one per
        // key are added. A key with three entries costs 16 bytes more.
        build += 8.0 * double(index->postings.entryCount() - keyCount);
        const double buildPerTrack = build / double(tracks);
        const double budget = 1073741824.0;
        // Scales this library's charge per track linearly to what the fixed part leaves: 960 MiB
        // of the 1 GiB budget for a load, 896 MiB for a build.
        const double byLoad = (budget - 67108864) / loadPerTrack;
        const double byBuild = (budget - 134217728) / buildPerTrack;
        // A limit on the total divided by the use per track gives tracks: at 8 keys per track,
        // 16,000,000 keys would allow 2,000,000. The next two lines work the same way.
        const double byKeys = 16000000.0 / (double(keyCount) / double(tracks));
        const double byEntries = 32000000.0 / (double(index->postings.entryCount()) / double(tracks));
        const double byKeyMapFile = 67108864.0 / (double(index->keyMapBytes->size()) / double(tracks));
        state.counters["keymap_bytes_per_track"] = double(index->keyMapBytes->size()) / double(tracks);
        state.counters["max_tracks_by_keymap_file"] = byKeyMapFile;
        state.counters["load_bytes_per_track"] = loadPerTrack;
        state.counters["build_bytes_per_track"] = buildPerTrack;
        state.counters["keys_per_track"] = double(keyCount) / double(tracks);
        state.counters["entries_per_track"] = double(index->postings.entryCount()) / double(tracks);
        state.counters["max_tracks_by_load"] = byLoad;
        state.counters["max_tracks_by_build"] = byBuild;
        state.counters["max_tracks_by_keys"] = byKeys;
        state.counters["max_tracks_by_entries"] = byEntries;
        // The tightest limit wins, and the figure is capped at 500,000 tracks. The separate
        // counters show which limit that is.
        state.counters["largest_library"] = std::min({byLoad, byBuild, byKeys, byEntries, byKeyMapFile, 500000.0});
    }
}
BENCHMARK(BM_LargestLibrary)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarn::indexer
