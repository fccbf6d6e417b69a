// Reading one index generation's track table of 500,000 rows the way the
// index import does: the whole file through the bounded reader, the header
// check, each row split and admitted against the staging budget, and its
// five text fields unescaped into kept records. Peak memory is the
// process's resident high-water mark after the read (run this benchmark on
// its own for a clean figure).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "generation/index_tracks.h"
#include "zarn/platform/bounded_read.h"

namespace zarn::core {
namespace {

constexpr uint64_t kRows = 500000;

struct ImportedTrack {
    std::string mediaRel, cdgRel, artist, title, provider;
};

const std::string& tableFile() {
    static std::string* path = [] {
        // The name is on the heap and is not freed, so the exit handler, which calls tableFile()
        // again, can still read it.
        auto* name = new std::string(
            (std::filesystem::temp_directory_path() / ("zarn-tracks-bench-" + std::to_string(::getpid()) + ".tsv"))
                .string());
        std::ofstream out(*name, std::ios::binary);
        out << "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle\tprovider\n";
        for (uint64_t i = 0; i < kRows; ++i) {
            // In the file this is a backslash and the letter t, not a tab, so the row keeps its
            // five real separators and the unescaping has work to do. Row 30 lies in Disc 1.
            std::string stem = "Artist " + std::to_string(i % 5000) + " - Song\\t" + std::to_string(i);
            out << i << "\tDisc " << i / 25 << "/" << stem << ".mp3\tDisc " << i / 25 << "/" << stem << ".cdg\tArtist "
                << i % 5000 << "\tSong " << i << (i % 7 == 0 ? "\\\\Live" : "") << "\tSC\n";
        }
        std::atexit([] { std::remove(tableFile().c_str()); });
        return name;
    }();
    return *path;
}

// On Linux ru_maxrss is in KiB. It is a high-water mark that does not fall, so it also covers
// whatever the process ran before this call.
long peakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ReadIndexGeneration(benchmark::State& state) {
    const std::string& path = tableFile();
    uint64_t rows = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        platform::Result<std::string> table = platform::readBoundedFile(path, kIndexStagingBudget);
        if (!table) {
            state.SkipWithError("cannot read the table");
            return;
        }
        bytes = table->size();
        std::vector<ImportedTrack> tracks;
        tracks.reserve(kRows);
        // The lines are views into the table, which must outlive the loop; the kept records hold
        // strings of their own.
        std::string_view rest = *table;
        bool header = true;
        uint64_t staged = 0;
        while (!rest.empty()) {
            size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            // A last line without a newline gives npos. The rest must then become empty, since
            // npos + 1 wraps to 0 and the same line would come round forever.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (header) {
                if (!checkIndexTracksHeader(line).admitted) state.SkipWithError("header refused");
                header = false;
                continue;
            }
            // The header adds no track, so tracks.size() is 0 at the first data row and equals the
            // ordinal the table has in its first column.
            TrackRowFields fields = splitIndexTrackRow(line, tracks.size());
            // The budget is asked before the line is added to the total, so staged holds only
            // admitted rows, counted without their line ends.
            if (!fields.admitted || !admitIndexStagingBytes(staged, line.size(), kIndexStagingBudget)) {
                state.SkipWithError("row refused");
                return;
            }
            staged += line.size();
            tracks.push_back(ImportedTrack{decodeGenerationField(fields.fields[1]), decodeGenerationField(fields.fields[2]),
                                           decodeGenerationField(fields.fields[3]), decodeGenerationField(fields.fields[4]),
                                           decodeGenerationField(fields.fields[5])});
        }
        rows = tracks.size();
        benchmark::DoNotOptimize(tracks.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    // kIsRate divides by the time of the whole run, so the rows of one pass are multiplied by the
    // iterations: five passes make 2,500,000.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
    state.counters["fileMB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peakRSS_MB"] = static_cast<double>(peakResidentKiB()) / 1024.0;
}

BENCHMARK(BM_ReadIndexGeneration)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace zarn::core
