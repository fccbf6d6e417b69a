/*
 * Runs the one-off commands: a timed search, a benchmark over a temporary index, and cache
 * pruning. Search loads an index, normalizes the query, and prints one JSON object after
 * everything has succeeded. The benchmark builds an index from one media root, loads it back from
 * disk, and passes it with the build figures to write_bench_report, which streams its JSON query
 * by query. Pruning needs the writer lock before it touches the index root. Timings come from a
 * steady clock, so changes to the system time do not distort them.
 */
#include "inspection_commands.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "generations/generation_store.h"
#include "generations/writer_lock.h"
#include "index_build.h"
#include "json_text.h"
#include "search/index_key.h"
#include "search/index_search.h"
#include "status_output.h"
#include "store/admission_budget.h"
#include "store/index_loader.h"

namespace zarn::indexer::tool {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The value goes in as raw JSON, so strings must come quoted already. The comma is unconditional,
// which means another member has to follow; the closing "ok" member serves for that in the search
// output.
std::string member(std::string_view name, std::string_view value) {
    return "  \"" + std::string(name) + "\": " + std::string(value) + ",\n";
}

// The array member: one element a line, commas between them.
std::string arrayMember(std::string_view name, const std::vector<std::string>& elements) {
    std::string text = "  \"" + std::string(name) + "\": [\n";
    for (size_t i = 0; i < elements.size(); ++i) {
        text += "    " + elements[i] + (i + 1 < elements.size() ? ",\n" : "\n");
    }
    return text + "  ],\n";
}

// The distance is used only for the fuzzy pass; the prefix pass runs with 0.
constexpr BenchQuery kBenchQueries[] = {
    {"typo", "bohemian rapsody", 2},
    {"reordered", "rhapsody queen", 1},
    {"prefix", "catalog artist 42 venue standard 4242", 1},
    {"title_artist", "venue standard 4242 catalog artist 42", 1},
    {"miss", "zzzz nonexistent karaoke", 2},
};

}  // namespace

ProgramStatus run_search(const std::filesystem::path& index, const std::string& query, uint32_t distance) {
    const Clock::time_point loadStart = Clock::now();
    // An oversized query is refused before the index is loaded, so it costs no disk work.
    if (query.size() > kQueryLimit) return fromIndex(admission_error());
    IndexResult<LoadedIndex> loaded = load_index(index);
    if (!loaded) return fromIndex(IndexError{loaded.error()});
    const double loadMs = millisecondsSince(loadStart);
    const std::string normalized = normalize_key(query);
    const Clock::time_point searchStart = Clock::now();
    IndexResult<std::vector<uint32_t>> found = search_tracks(*loaded, normalized, distance);
    if (!found) return fromIndex(IndexError{found.error()});
    std::vector<uint32_t> ordinals = std::move(*found);
    // Repeated ordinals have to be adjacent for unique to drop them, so the sort comes first. It
    // also fixes the order of the listing: 7, 3, 7 becomes 3, 7 and counts as two matches.
    std::sort(ordinals.begin(), ordinals.end());
    ordinals.erase(std::unique(ordinals.begin(), ordinals.end()), ordinals.end());
    const double searchMs = millisecondsSince(searchStart);
    std::vector<std::string> results;
    // Only the listing is capped; with 40 matches the output says 40 and shows 25.
    for (size_t i = 0; i < ordinals.size() && i < kListedResults; ++i) {
        const uint32_t ordinal = ordinals[i];
        // An ordinal past the track table still gets a label instead of an out-of-range read.
        const std::string label = ordinal < loaded->tracks.size()
                                      ? loaded->tracks[ordinal].artist + " - " + loaded->tracks[ordinal].title
                                      : "track #" + std::to_string(ordinal);
        results.push_back("{\"ordinal\": " + std::to_string(ordinal) + ", \"label\": " + json_string(label) + "}");
    }
    write_output("{\n" + member("name", "\"zarn_indexer_search\"") + member("query", json_string(normalized)) +
                 member("distance", std::to_string(distance)) + member("loadMs", fixed_decimals(loadMs, 6)) +
                 member("searchMs", fixed_decimals(searchMs, 6)) + member("matches", std::to_string(ordinals.size())) +
                 arrayMember("results", results) + "  \"ok\": true\n}\n");
    return programDone();
}

std::span<const BenchQuery> bench_queries() { return kBenchQueries; }

ProgramStatus write_bench_report(const LoadedIndex& index, const BuildSummary& summary,
                                 std::span<const BenchQuery> queries) {
    // Each line goes out as soon as it is known: a failed query leaves the
    // lines before it written.
    write_output("{\n" + member("name", "\"zarn_indexer_bench\"") + member("tracks", std::to_string(summary.tracks)) +
                 member("keys", std::to_string(summary.keys)) +
                 member("indexBytes", std::to_string(summary.indexBytes)) +
                 member("scanMs", fixed_decimals(summary.scanMs, 6)) +
                 member("buildMs", fixed_decimals(summary.buildMs, 6)) + "  \"queries\": [\n");
    for (size_t i = 0; i < queries.size(); ++i) {
        const BenchQuery& query = queries[i];
        // Used for the report only; search_keys is given the raw query text.
        const std::string normalized = normalize_key(query.query);
        const Clock::time_point prefixStart = Clock::now();
        IndexResult<uint64_t> prefix = search_keys(index, query.query, 0, SearchMode::Prefix);
        if (!prefix) return fromIndex(IndexError{prefix.error()});
        const double prefixMs = millisecondsSince(prefixStart);
        const Clock::time_point fuzzyStart = Clock::now();
        IndexResult<uint64_t> fuzzy = search_keys(index, query.query, query.distance, SearchMode::Fuzzy);
        if (!fuzzy) return fromIndex(IndexError{fuzzy.error()});
        const double fuzzyMs = millisecondsSince(fuzzyStart);
        write_output("    {\"name\": " + json_string(query.name) + ", \"query\": " + json_string(normalized) +
                     ", \"distance\": " + std::to_string(query.distance) + ", \"prefixMatches\": " +
                     std::to_string(*prefix) + ", \"fuzzyMatches\": " + std::to_string(*fuzzy) +
                     ", \"prefixMs\": " + fixed_decimals(prefixMs, 6) + ", \"fuzzyMs\": " +
                     fixed_decimals(fuzzyMs, 6) + "}" + (i + 1 < queries.size() ? ",\n" : "\n"));
    }
    write_output("  ],\n  \"ok\": true\n}\n");
    return programDone();
}

ProgramStatus run_bench(const std::string& mediaRoot) {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    if (sinceEpoch.count() < 0) return ProgramError::plain("system clock is before 1970");
    // A nanosecond clock reading in the name keeps separate runs apart.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("zarn-indexer-bench-" + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count()));
    ProgramResult<BuildSummary> summary = run_build({mediaRoot}, dir);
    if (!summary) return std::move(summary).takeError();
    // Loading from the written files, not from memory, means the queries run on what the build put
    // on disk.
    IndexResult<LoadedIndex> loaded = load_index_directory(dir);
    if (!loaded) return fromIndex(IndexError{loaded.error()});
    if (ProgramStatus written = write_bench_report(*loaded, *summary, bench_queries()); !written) return written;
    std::error_code ignored;
    // The error_code overload reports through its argument, which is dropped: a leftover directory
    // does not turn a finished benchmark into a failure.
    std::filesystem::remove_all(dir, ignored);
    return programDone();
}

ProgramStatus run_prune_cache(const std::filesystem::path& indexRoot) {
    IndexResult<WriterLock> lock = lock_writer(indexRoot);
    if (!lock) return fromIndex(IndexError{lock.error()});
    // prune_cache takes the lock itself as an argument, so the lock has to be obtained first.
    if (IndexStatus pruned = prune_cache(*lock); !pruned) return fromIndex(IndexError{pruned.error()});
    { WriterLock released = std::move(*lock); }
    // The block above moves the lock into a local that ends there, so that object is gone before
    // the message appears.
    write_output("Current media cache retained; obsolete generations removed\n");
    return programDone();
}

}  // namespace zarn::indexer::tool
