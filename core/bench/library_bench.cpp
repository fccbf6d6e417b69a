// Library pages and searches on a context holding 100,000 and 500,000
// generated songs: the first page query after a library change, one more
// letter typed, a new page of the same query, filtered searches, and the
// common cache build by worker count. The reference is SQLite's command
// line program answering the same page (count and one page of rows, LIKE
// '%word%' over the same five fields), timed by its own `.timer`.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "common_cache/common_filename_word_cache.h"
#include "context/core_context.h"
#include "index_import/index_generation_import.h"
#include "library/library_replacement.h"
#include "library_search/song_query.h"
#include "library_search/song_search_text.h"
#include "provider/ruzazid_provider_catalog.h"
#include "zarn/common_cache.h"
#include "zarn/library.h"

namespace zarn::core {
namespace {

const char* const kTitleWords[] = {"love",    "heart", "night",   "dance",  "fire",    "rain",     "summer",
                                   "blue",    "road",  "light",   "never",  "forever", "crazy",    "sweet",
                                   "river",   "moon",  "golden",  "city",   "angel",   "shadow",   "broken",
                                   "kiss",    "money", "party",   "lonely", "highway", "sunshine", "paradise",
                                   "morning", "magic", "thunder", "ocean",  "baby",    "girl",     "dream"};
const char* const kArtists[] = {"Dolly Parton", "Elton John",  "The Killers", "Adele",        "Johnny Cash",
                                "Tina Turner",  "Queen",       "Abba",        "Green Day",    "Shania Twain",
                                "Garth Brooks", "Celine Dion", "Billy Joel",  "Stevie Wonder", "Arctic Monkeys"};

std::vector<Song> generateSongs(size_t count) {
    // The size is the seed, and plain remainders are taken from mt19937, whose sequence the
    // standard fixes, so a given count yields the same songs in each run.
    std::mt19937 random(static_cast<unsigned>(count));
    auto word = [&] { return std::string(kTitleWords[random() % std::size(kTitleWords)]); };
    std::vector<Song> songs;
    songs.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        Song song;
        song.artist = kArtists[random() % std::size(kArtists)];
        int words = 1 + static_cast<int>(random() % 4);
        for (int w = 0; w < words; ++w) song.title += (w ? " " : "") + word();
        // Works because the title words start with a lower-case ASCII letter: 'l' - 'a' + 'A' is
        // 'L'. Only the first word changes, as in "Love night".
        song.title[0] = static_cast<char>(song.title[0] - 'a' + 'A');
        // About three songs in four get a provider, taken from the first 37 catalogue entries, so
        // the catalogue must hold at least that many.
        if (random() % 4 != 0) song.ruzazidProvider = ruzazidProviderCatalog[random() % 37].code;
        // The index in the name keeps paths distinct even when artist and title repeat. About two
        // in three end in .mp3, the rest in .zip; both endings have three letters, which the
        // format below relies on.
        song.path = "/srv/karaoke/" + song.artist + "/" + song.artist + " - " + song.title + " " +
                    std::to_string(i) + (random() % 3 ? ".mp3" : ".zip");
        song.format = song.path.substr(song.path.size() - 3);
        songs.push_back(std::move(song));
    }
    return songs;
}

// One context and one SQLite database per library size, made once.
struct Library {
    zarn_core* core = nullptr;
    std::vector<Song> songs;
    // Empty when sqlite3 could not make the database, which the SQLite reference takes as its sign
    // to skip.
    std::string database;
};

// Builds the library of a size at its first use and hands out the same one afterwards, so the
// benchmarks share one context per size and meet what earlier ones left in it.
Library& library(size_t count) {
    static std::map<size_t, std::unique_ptr<Library>> made;
    auto& slot = made[count];
    if (slot) return *slot;
    slot = std::make_unique<Library>();
    slot->songs = generateSongs(count);
    slot->core = zarn_core_create();
    replaceLibrary(slot->core->library, slot->songs);
    markLibraryReplaced(*slot->core);

    // mkstemp writes over the X's, so this must be a writable array. It also creates the file,
    // which reserves the name; the .tsv and .db names are derived from it and the descriptor is
    // not needed.
    char name[] = "/tmp/zarn-library-bench-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    std::string tsv = std::string(name) + ".tsv";
    {
        // The block closes the stream, so the whole table is written out before sqlite3 imports
        // it. The five fields are in the order of the columns created below.
        std::ofstream out(tsv, std::ios::binary);
        for (const Song& song : slot->songs) {
            auto fields = songSearchFields(song);
            out << fields[0] << '\t' << fields[1] << '\t' << fields[2] << '\t' << fields[3] << '\t' << fields[4]
                << '\n';
        }
    }
    slot->database = std::string(name) + ".db";
    // sqlite3 runs the quoted arguments in turn: the table must exist and tab mode be set before
    // the import splits the lines.
    std::string script = "sqlite3 " + slot->database +
                         " 'CREATE TABLE songs(file TEXT, artist TEXT, title TEXT, provider TEXT, provider_name TEXT)'"
                         " '.mode tabs' '.import " + tsv + " songs'";
    if (std::system(script.c_str()) != 0) slot->database.clear();
    // A static initialiser registers the handler once, however many sizes are made. That happens
    // after the map was constructed, so at exit the handler runs before the map is destroyed and
    // can still read the names.
    static const bool cleanup = [] {
        std::atexit([] {
            for (auto& [size, made] : made)
                if (!made->database.empty()) std::remove(made->database.c_str());
        });
        return true;
    }();
    (void)cleanup;
    std::remove(tsv.c_str());
    std::remove(name);
    return *slot;
}

// Marks the library as changed without touching a song, under the context's mutex, so that the
// next page query starts cold.
void changed(zarn_core* core) {
    std::lock_guard<std::recursive_mutex> lock(core->mutex);
    markLibraryChanged(*core);
}

int32_t page(zarn_core* core, const char* query, int32_t offset = 0) {
    return zarn_core_query_library_page(core, query, offset, 100, 0, 0, 0, 0, "");
}

// First page query after a library change: the search text is built, then
// every song is tested.
void BM_PageCold(benchmark::State& state) {
    Library& lib = library(static_cast<size_t>(state.range(0)));
    int32_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        changed(lib.core);
        state.ResumeTiming();
        total = page(lib.core, "love");
    }
    state.counters["matches"] = total;
}

// First page after a real change: a song added through the entry (its
// text follows the song), or the whole library replaced again by the same
// songs (its text is built with the replacement, timed as its own figure).
void BM_PageAfterSongAdded(benchmark::State& state) {
    Library& lib = library(static_cast<size_t>(state.range(0)));
    // Builds the search text before the loop, so the first iteration too measures only what
    // follows an added song.
    page(lib.core, "x");
    int32_t total = 0;
    int64_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The counter gives each song a path of its own. The songs stay in the shared context
        // until BM_PageAfterReplacement, registered next, puts lib.songs back.
        const std::string path = "/srv/karaoke/Added/Added - Love song " + std::to_string(added++) + ".mp3";
        zarn_core_add_song(lib.core, path.c_str(), "Love song", "Added", "mp3");
        state.ResumeTiming();
        total = page(lib.core, "love");
    }
    state.counters["matches"] = total;
}

void BM_PageAfterReplacement(benchmark::State& state) {
    Library& lib = library(static_cast<size_t>(state.range(0)));
    int32_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The lock covers the replacement, the mark and the build of the text as one step, and
            // is released at the block's end, before the timed query.
            std::lock_guard<std::recursive_mutex> lock(lib.core->mutex);
            replaceLibrary(lib.core->library, lib.songs);
            markLibraryReplaced(*lib.core);
            buildSearchTextNow(*lib.core);
        }
        state.ResumeTiming();
        total = page(lib.core, "love");
    }
    state.counters["matches"] = total;
}

// What the replacement pays for that: one build of the search text.
void BM_SearchTextBuild(benchmark::State& state) {
    Library& lib = library(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(buildSongSearchText(lib.core->library.songs).ok);
}

// The same with the search text already built (a new query, no cache).
void BM_PageColdTextBuilt(benchmark::State& state) {
    Library& lib = library(static_cast<size_t>(state.range(0)));
    int32_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        page(lib.core, "x");  // builds the text, caches another query
        state.ResumeTiming();
        total = page(lib.core, "love");
    }
    state.counters["matches"] = total;
}

void BM_PageRefine(benchmark::State& state) {
    Library& lib = library(static_cast<size_t>(state.range(0)));
    int32_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every song that contains "love" also contains "lov", so the shorter query's matches
        // include all those of the longer one. It is asked again in each iteration so that it is
        // the query just before the timed one.
        page(lib.core, "lov");
        state.ResumeTiming();
        total = page(lib.core, "love");
    }
    state.counters["matches"] = total;
}

void BM_PageCacheHit(benchmark::State& state) {
    Library& lib = library(static_cast<size_t>(state.range(0)));
    page(lib.core, "love");
    int32_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(page(lib.core, "love", offset));
        // Steps through 100 pages, offsets 0 to 9,900, then back to 0, so the same query is asked
        // at changing offsets.
        offset = (offset + 100) % 10000;
    }
}

// Filtered search: title, any word, provider SC, recent on.
void BM_SearchFiltered(benchmark::State& state) {
    Library& lib = library(static_cast<size_t>(state.range(0)));
    page(lib.core, "x");
    int32_t rows = 0;
    for (auto _ : state) rows = zarn_core_search_with_provider(lib.core, "river kiss", 100, 1, 1, 1, 0, "sc");
    state.counters["rows"] = rows;
}

void BM_PageFiltered(benchmark::State& state) {
    Library& lib = library(static_cast<size_t>(state.range(0)));
    int32_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The order matters: the mark makes the next query cold, and the query for "x" then pays
        // for the text, so the timed call is left with the filtered search alone.
        changed(lib.core);
        page(lib.core, "x");
        state.ResumeTiming();
        total = zarn_core_query_library_page(lib.core, "love", 0, 100, 1, 0, 0, 0, "sc");
    }
    state.counters["matches"] = total;
}

// SQLite's own timing of the count and the first page over all five fields.
void BM_SqliteReference(benchmark::State& state) {
    Library& lib = library(static_cast<size_t>(state.range(0)));
    if (lib.database.empty()) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    // LIKE ignores the case of ASCII letters, so a title "Love night" matches. A pattern that
    // starts with % cannot be looked up in an index, so SQLite has to scan the rows.
    const std::string where =
        "file LIKE '%love%' OR artist LIKE '%love%' OR title LIKE '%love%' OR provider LIKE '%love%' OR "
        "provider_name LIKE '%love%'";
    const std::string script = lib.database + ".sql";
    {
        std::ofstream out(script);
        // With the timer on, sqlite3 prints a Run Time line after each statement, so the output is
        // the count, its time, up to 100 rowids and their time.
        out << ".timer on\nSELECT COUNT(*) FROM songs WHERE " << where << ";\nSELECT rowid FROM songs WHERE "
            << where << " LIMIT 100 OFFSET 0;\n";
    }
    const std::string command = "sqlite3 " + lib.database + " < " + script + " 2>&1";
    long count = 0;
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("cannot run sqlite3");
            return;
        }
        double seconds = 0;
        char line[256];
        bool first = true;
        while (std::fgets(line, sizeof line, pipe)) {
            double real = 0;
            if (std::sscanf(line, "Run Time: real %lf", &real) == 1)
                seconds += real;
            else if (first) {
                // The first line that is not a timing is the count. The rowids after it are read
                // and ignored, since the second timing comes behind them.
                count = std::strtol(line, nullptr, 10);
                first = false;
            }
        }
        pclose(pipe);
        // Reports the sum of both statements' real times, say 0.050 + 0.001 = 0.051 s, which
        // leaves out starting the process and reading the pipe. UseManualTime in the registration
        // makes the library use it.
        state.SetIterationTime(seconds);
    }
    std::remove(script.c_str());
    state.counters["matches"] = static_cast<double>(count);
}

void BM_CommonCacheBuild(benchmark::State& state) {
    Library& lib = library(500000);
    const std::string workers = std::to_string(state.range(0));
    // Replaces any earlier value and stays set until the worker count has been read below, so that
    // counter is taken under the same setting as the builds.
    setenv("ZARN_COMMON_CACHE_WORKERS", workers.c_str(), 1);
    uint64_t words = 0;
    for (auto _ : state) {
        auto cache = buildCommonFilenameWordCache(lib.songs, kCommonCacheDefaultWords);
        words = cache ? cache->wordCount : 0;
    }
    state.counters["workers"] = static_cast<double>(commonCacheWorkerCount(lib.songs.size()));
    unsetenv("ZARN_COMMON_CACHE_WORKERS");
    state.counters["words"] = static_cast<double>(words);
}

// A generation of 500,000 rows in a temporary folder, written once.
const std::string& generationFolder() {
    static const std::string folder = [] {
        char name[] = "/tmp/zarn-generation-bench-XXXXXX";
        std::string made = mkdtemp(name) ? name : "";
        std::ofstream(made + "/manifest.json") << R"({"mediaRoot":"/srv/karaoke","schema":"zarn.fst-index.v1"})";
        // The stream is closed when the lambda returns, so the rows are written out before a
        // caller can import the folder.
        std::ofstream tracks(made + "/tracks.tsv", std::ios::binary);
        tracks << "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle\tprovider\n";
        const Library& lib = library(500000);
        for (size_t i = 0; i < lib.songs.size(); ++i) {
            const Song& song = lib.songs[i];
            // Paths in the table are relative to the manifest's mediaRoot:
            // "/srv/karaoke/Queen/Queen - Love 5.mp3" becomes "Queen/Queen - Love 5.mp3".
            std::string relative = song.path.substr(std::string("/srv/karaoke/").size());
            // The table names .mp3 media only; the index in the name still keeps the rows apart.
            if (relative.ends_with(".zip")) relative.replace(relative.size() - 4, 4, ".mp3");
            // The two tabs in a row leave cdg_rel empty while the row keeps its six columns.
            tracks << i << '\t' << relative << '\t' << '\t' << song.artist << '\t' << song.title << '\t'
                   << song.ruzazidProvider << '\n';
        }
        std::atexit([] { std::filesystem::remove_all(generationFolder()); });
        return made;
    }();
    return folder;
}

// The whole import of 500,000 rows into a context that holds them already.
void BM_IndexImport(benchmark::State& state) {
    const std::string& folder = generationFolder();
    zarn_core* core = zarn_core_create();
    uint32_t songs = 0;
    for (auto _ : state) songs = zarn_core_import_index_generation(core, folder.c_str());
    state.counters["songs"] = songs;
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(songs), benchmark::Counter::kIsIterationInvariantRate);
    zarn_core_free(core);
}

// The part of the import that holds the context lock: replacing the library
// and installing the prebuilt search text.
void BM_IndexInstall(benchmark::State& state) {
    const std::string& folder = generationFolder();
    zarn_core* core = zarn_core_create();
    // Fills the context before the loop, so the first timed install also replaces a full library.
    zarn_core_import_index_generation(core, folder.c_str());
    BoundaryRejectionReport report;
    BoundaryRejectionScope scope(report);
    for (auto _ : state) {
        state.PauseTiming();
        // The install is handed the staged generation by move, so each iteration reads a new one
        // while the timing is paused.
        StagedGeneration staged = readIndexGeneration(folder, {}, report);
        state.ResumeTiming();
        installIndexGeneration(*core, std::move(staged));
    }
    zarn_core_free(core);
}

// The count is fixed because the paused setup does not count towards the library's minimum time,
// so a fast query would otherwise repeat a costly setup many times.
BENCHMARK(BM_PageCold)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PageAfterSongAdded)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PageAfterReplacement)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SearchTextBuild)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PageColdTextBuilt)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PageRefine)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PageCacheHit)->Arg(100000)->Arg(500000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchFiltered)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFiltered)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SqliteReference)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_IndexImport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexInstall)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CommonCacheBuild)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace zarn::core
