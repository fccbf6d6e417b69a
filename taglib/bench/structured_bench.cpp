// Structured conversion at 1, 16 and 64 MiB: JSON to GCF and GCF to JSON
// through the C entry, with `jq -c .` on the same JSON as the reference.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "zarn/tagsmith_structured.h"

namespace {

// A song library as the tools exchange it: rows with nested records.
std::string libraryJson(size_t targetBytes) {
    std::string json = "[";
    // Has no end condition of its own; the size check below is the only way out.
    for (size_t i = 0;; ++i) {
        const std::string n = std::to_string(i);
        // Record 8 has artist 8, year 1968, duration 128.25 and 3000136 bytes. The differing
        // moduli make values repeat at different intervals, so rows resemble each other without
        // being copies.
        std::string record = "{\"id\":" + n + ",\"title\":\"Song title " + n + "\",\"artist\":\"Artist " + std::to_string(i % 977) +
                "\",\"album\":\"Album " + std::to_string(i % 131) + "\",\"year\":" + std::to_string(1960 + i % 60) +
                ",\"duration\":" + std::to_string(120 + i % 240) + ".25,\"explicit\":" + (i % 7 ? "false" : "true") +
                ",\"tags\":[\"karaoke\",\"" + (i % 2 ? "duet" : "solo") + "\"],\"file\":{\"path\":\"/media/songs/" + n +
                ".mp3\",\"bytes\":" + std::to_string(3000000 + i * 17) + ",\"format\":\"mp3\"}}";
        // The 2 reserves room for a comma and the closing bracket, so the finished text never
        // exceeds targetBytes.
        if (json.size() + record.size() + 2 > targetBytes) break;  // the 64 MiB document stays within the input limit
        if (i) json += ',';
        json += record;
    }
    json += "]";
    return json;
}

struct Documents {
    std::string json;
    std::string gcf;
    std::string jsonPath;
};

// assign replaces the previous contents, so a string reused across iterations holds just the
// latest result.
void keep(const uint8_t* bytes, size_t length, void* context) {
    static_cast<std::string*>(context)->assign(reinterpret_cast<const char*>(bytes), length);
}

// Documents are built once per size and shared by all three benchmarks. References into a std::map
// stay valid when other sizes are added later.
const Documents& documents(size_t mebibytes) {
    static std::map<size_t, Documents> cache;
    auto found = cache.find(mebibytes);
    if (found != cache.end()) return found->second;
    Documents& docs = cache[mebibytes];
    docs.json = libraryJson(mebibytes << 20);
    // The result is not tested here; a failed conversion is recognised later by gcf being empty.
    tagsmith_structured_convert(reinterpret_cast<const uint8_t*>(docs.json.data()), docs.json.size(), TAGSMITH_FORMAT_GCF,
                                keep, &docs.gcf);
    // The process id keeps parallel runs apart. RemoveFiles rebuilds this name, so both must
    // change together.
    docs.jsonPath = "/tmp/tagsmith-bench-" + std::to_string(getpid()) + "-" + std::to_string(mebibytes) + ".json";
    // The temporary stream closes at the end of the statement, so the file is complete before jq
    // opens it.
    std::ofstream(docs.jsonPath, std::ios::binary) << docs.json;
    return docs;
}

void convert(benchmark::State& state, bool toGcf) {
    const Documents& docs = documents(static_cast<size_t>(state.range(0)));
    const std::string& input = toGcf ? docs.json : docs.gcf;
    // An error set before the loop makes the loop run no iterations.
    if (docs.gcf.empty()) state.SkipWithError("the document has no GCF form");
    std::string output;
    for (auto _ : state) {
        bool ok = tagsmith_structured_convert(reinterpret_cast<const uint8_t*>(input.data()), input.size(),
                                              toGcf ? TAGSMITH_FORMAT_GCF : TAGSMITH_FORMAT_JSON, keep, &output);
        if (!ok) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(output.data());
    }
    // Throughput counts input bytes, which means JSON size in one direction and GCF size in the
    // other.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
    state.counters["input_bytes"] = static_cast<double>(input.size());
    state.counters["output_bytes"] = static_cast<double>(output.size());
}

void BM_JsonToGcf(benchmark::State& state) { convert(state, true); }
void BM_GcfToJson(benchmark::State& state) { convert(state, false); }

// The reference: jq reading and compactly writing the same JSON.
void BM_JqCompact(benchmark::State& state) {
    const Documents& docs = documents(static_cast<size_t>(state.range(0)));
    const std::string command = "jq -c . " + docs.jsonPath + " > /dev/null";
    if (std::system("command -v jq > /dev/null") != 0) state.SkipWithError("jq is not installed");
    // Each iteration includes starting a shell and jq and reading the file, which the in-process
    // conversions do not pay for.
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("jq failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * docs.json.size()));
}

struct RemoveFiles {
    ~RemoveFiles() {
        // Must list the same sizes as the Arg calls below, or files stay behind. Removing one that
        // was never made has no effect.
        for (size_t mebibytes : {1, 16, 64}) {
            std::remove(("/tmp/tagsmith-bench-" + std::to_string(getpid()) + "-" + std::to_string(mebibytes) + ".json").c_str());
        }
    }
} removeFiles;

}  // namespace

// The arguments are MiB of JSON; for GcfToJson they select the document whose GCF form is the
// input.
BENCHMARK(BM_JsonToGcf)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GcfToJson)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JqCompact)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
