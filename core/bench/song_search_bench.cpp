// Song search over a large generated library: building the search text,
// then word queries through every song, against `grep -c -F` scanning the
// same bytes for the first word (the memory-bandwidth reference).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "library_search/song_query.h"
#include "library_search/song_search_text.h"
#include "provider/ruzazid_provider_catalog.h"

namespace zarn::core {
namespace {

// Generates a library of half a million songs, builds its search text and times that build, word
// queries over every song, and grep over the same bytes. All benchmarks go through library(),
// which does the generation once and also writes the search text to a temporary file for grep.
// Queries walk the songs by index and rely on the search text having one record per song in the
// same order. The temporary file is removed at process exit.
constexpr size_t kSongCount = 500000;

// Entries must start with a lower-case ASCII letter, because title building capitalises them by
// arithmetic. The words used in kQueries have to stay in this list, or the queries would find
// nothing in the titles.
const char* const kWords[] = {
    "love",   "you",    "me",     "baby",   "heart",  "night",   "dance",  "time",   "girl",   "boy",
    "dream",  "fire",   "rain",   "summer", "blue",   "home",    "road",   "light",  "never",  "always",
    "tonight", "forever", "crazy", "little", "wild",  "sweet",   "river",  "moon",   "star",   "golden",
    "city",   "world",  "angel",  "shadow", "broken", "stay",    "remember", "hold", "together", "alone",
    "tears",  "kiss",   "money",  "party",  "lonely", "rock",    "roll",   "highway", "sunshine", "paradise",
    "morning", "midnight", "yesterday", "tomorrow", "freedom", "thunder", "ocean", "magic", "woman", "man",
};
const char* const kFirstNames[] = {"John", "Mary", "Elton", "Dolly", "Freddie", "Whitney", "Bruce", "Tina",
                                   "Stevie", "Aretha", "Billy", "Celine", "Kenny", "Shania", "Garth", "Adele"};
const char* const kLastNames[] = {"Smith", "Parton", "Houston", "Springsteen", "Turner", "Wonder", "Franklin",
                                  "Joel", "Dion", "Rogers", "Twain", "Brooks", "Mercury", "Jackson", "Cash"};
const char* const kBandWords[] = {"The", "Rolling", "Black", "Red", "Arctic", "Kings", "Foo", "Fighters",
                                  "Monkeys", "Stones", "Hot", "Peppers", "Green", "Day", "Killers", "Queens"};

// searchText and the file are derived from songs once, so songs must not change afterwards or the
// indexes stop matching.
struct Library {
    std::vector<Song> songs;
    SongSearchText searchText;
    std::string grepFile;
};

// The distribution includes both bounds, hence size - 1; a size of 0 would wrap around. Returns a
// copy, which the caller may alter.
std::string pick(std::mt19937& random, const char* const* list, size_t size) {
    return list[std::uniform_int_distribution<size_t>(0, size - 1)(random)];
}

Library& library() {
    // Allocated and never deleted, so it is still valid when the exit handler below reads the file
    // name.
    static Library* built = [] {
        auto* lib = new Library;
        // A fixed seed repeats the same library on each run of a build. Standard libraries may
        // implement the distributions differently, so match counts can differ between platforms.
        std::mt19937 random(20261221);
        auto words = [&](int lo, int hi) {
            int n = std::uniform_int_distribution<int>(lo, hi)(random);
            std::string out;
            for (int i = 0; i < n; ++i) {
                std::string w = pick(random, kWords, std::size(kWords));
                // Shifts a lower-case letter to upper case: 'l' is 108, and 108 - 97 + 65 = 76,
                // which is 'L'.
                w[0] = static_cast<char>(w[0] - 'a' + 'A');
                out += (i ? " " : "") + w;
            }
            return out;
        };
        lib->songs.reserve(kSongCount);
        for (size_t i = 0; i < kSongCount; ++i) {
            Song s;
            s.id = static_cast<int32_t>(i + 1);
            s.artist = random() % 2 ? pick(random, kFirstNames, std::size(kFirstNames)) + " " +
                                          pick(random, kLastNames, std::size(kLastNames))
                                    : pick(random, kBandWords, std::size(kBandWords)) + " " +
                                          pick(random, kBandWords, std::size(kBandWords));
            s.title = words(1, 5);
            // About four songs in five get a provider code; the others keep it empty and have no
            // bracketed part in their path.
            if (random() % 5 != 0)
                s.ruzazidProvider = std::string(ruzazidProviderCatalog[random() % ruzazidProviderCatalog.size()].code);
            s.path = "/srv/karaoke/" + s.artist + "/" + s.artist + " - " + s.title +
                     (s.ruzazidProvider.empty() ? "" : " [" + s.ruzazidProvider + "]") +
                     (random() % 3 ? ".zip" : ".mp3");
            // Works because both extensions have three letters: a path ending in ".zip" gives
            // "zip".
            s.format = s.path.substr(s.path.size() - 3);
            lib->songs.push_back(std::move(s));
        }
        lib->searchText = buildSongSearchText(lib->songs);
        // The same field bytes, one song per line so grep must read every line.
        char name[] = "/tmp/zarn-song-search-XXXXXX";
        // mkstemp replaces the X characters in name with the unique suffix, so name is copied only
        // after this call. The descriptor is closed at once because the stream opens the file by
        // name.
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        lib->grepFile = name;
        std::ofstream out(lib->grepFile, std::ios::binary);
        const std::string& text = lib->searchText.text;
        for (const auto& record : lib->searchText.records) {
            // A record holds the start offset of each field plus one final end offset. Offsets 120
            // and 190 at the two ends would write 70 bytes.
            out.write(text.data() + record[0], record[kSongSearchFieldCount] - record[0]);
            out.put('\n');
        }
        // The handler can call library() because it runs after the static is set.
        std::atexit([] { std::remove(library().grepFile.c_str()); });
        return lib;
    }();
    return *built;
}

const char* const kQueries[] = {"love", "love you", "love you baby"};
// Indexed directly by the selector value, so the order must follow the kSongField constants.
const char* const kSelectorNames[] = {"file name", "artist", "title", "all fields"};

void BM_BuildSearchText(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        SongSearchText text = buildSongSearchText(lib.songs);
        benchmark::DoNotOptimize(text.text.data());
    }
    state.counters["songs"] = static_cast<double>(lib.songs.size());
    state.counters["MB"] = static_cast<double>(lib.searchText.text.size()) / 1e6;
}

// The first argument is the number of query words and the second the field selector; 3 words picks
// kQueries[2], "love you baby".
void BM_Query(benchmark::State& state) {
    Library& lib = library();
    const auto words = static_cast<size_t>(state.range(0));
    const auto selector = static_cast<int32_t>(state.range(1));
    state.SetLabel(std::string(kSelectorNames[selector]) + ", \"" + kQueries[words - 1] + "\"");
    size_t matches = 0;
    for (auto _ : state) {
        // Preparing the query is timed together with the scan, as a real search pays for both.
        const SongQuery query = makeSongQuery(kQueries[words - 1]);
        // Reset in each pass, so the counter shows the matches of one scan and not a sum over
        // iterations.
        matches = 0;
        for (size_t i = 0; i < lib.songs.size(); ++i)
            matches += searchTextMatches(lib.searchText, i, query, selector, kSongWordsAll);
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = static_cast<double>(matches);
}

// Wall time of one `grep -c -F` over the same bytes, process start included.
void BM_GrepReference(benchmark::State& state) {
    Library& lib = library();
    // With -c grep counts lines, not occurrences, so a song holding the word twice counts once.
    // The query is a single word, so it needs no shell quoting.
    const std::string command = std::string("grep -c -F ") + kQueries[0] + " " + lib.grepFile;
    long lines = 0;
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("cannot run grep");
            return;
        }
        if (std::fscanf(pipe, "%ld", &lines) != 1) lines = -1;
        // Waits for the command to end, so its full run is inside the timed pass.
        pclose(pipe);
    }
    state.SetLabel(std::string("grep -c -F ") + kQueries[0]);
    state.counters["lines"] = static_cast<double>(lines);
}

BENCHMARK(BM_BuildSearchText)->Unit(benchmark::kMillisecond)->Iterations(5);
// Runs all twelve combinations of three query lengths and four selectors.
BENCHMARK(BM_Query)
    ->ArgsProduct({{1, 2, 3}, {kSongFieldsAll, kSongFieldFileName, kSongFieldArtist, kSongFieldTitle}})
    ->ArgNames({"words", "selector"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
// Wall time is needed because grep works in another process, whose CPU time the default measure
// would miss.
BENCHMARK(BM_GrepReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

}  // namespace
}  // namespace zarn::core
