// Rich metadata of a 16 MiB tag holding two pictures of about 8 MiB:
// inspection, a field edit and a picture reorder through the C entry, each
// with the peak heap of one call above what was in use before it;
// python3-mutagen loading and saving the same tag is the reference.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <fstream>
#include <string>

#include "base64/base64.h"
#include "lib/bytes.h"
#include "lib/syncsafe.h"
#include "zarn/tagsmith_rich.h"

namespace {

using tagsmith::Bytes;

// Two APIC frames that fill the body to exactly 16 MiB.
Bytes bigTag() {
    constexpr size_t kBody = 16777216;
    Bytes body;
    body.reserve(kBody);
    auto frame = [&](const std::string& id, const Bytes& content) {
        body.insert(body.end(), id.begin(), id.end());
        tagsmith::lib::appendSyncsafe(body, static_cast<uint32_t>(content.size()));
        body.insert(body.end(), {0, 0});
        body.insert(body.end(), content.begin(), content.end());
    };
    frame("TIT2", Bytes{3, 'S', 'o', 'n', 'g'});
    for (uint8_t type : {3, 4}) {
        Bytes picture{3, 'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g', 0, type, 0};
        const Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 4, 0, 0, 0, 4, 0};
        picture.insert(picture.end(), png.begin(), png.end());
        // The first takes half of what the title frame leaves, the second the rest.
        const size_t contentSize = type == 3 ? (kBody - body.size()) / 2 - 10 : kBody - body.size() - 10;
        for (size_t i = picture.size(); i < contentSize; ++i) picture.push_back(static_cast<uint8_t>(i * 131 + type));
        frame("APIC", picture);
    }
    Bytes tag{'I', 'D', '3', 4, 0, 0};
    tagsmith::lib::appendSyncsafe(tag, static_cast<uint32_t>(body.size()));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

const Bytes& tag() {
    static const Bytes bytes = bigTag();
    return bytes;
}

struct Reply {
    std::string report;
    size_t outputLength = 0;
};

void keep(const char* report, size_t length, const uint8_t*, size_t outputLength, void* context) {
    auto* reply = static_cast<Reply*>(context);
    reply->report.assign(report, length);
    reply->outputLength = outputLength;
}

Reply call(const std::string* request) {
    Reply reply;
    tagsmith_rich_process(tag().data(), tag().size(), request ? reinterpret_cast<const uint8_t*>(request->data()) : nullptr,
                          request ? request->size() : 0, keep, &reply);
    return reply;
}

// The "artwork" array of the snapshot, reversed, as an edit document.
std::string reorderRequest() {
    const std::string report = call(nullptr).report;
    const size_t start = report.find("\"artwork\":[") + 11;
    const size_t split = report.find("},{\"mime\"", start);
    const size_t end = report.find("}],\"multiple\"", split);
    const std::string first = report.substr(start, split + 1 - start);
    const std::string second = report.substr(split + 2, end + 1 - split - 2);
    return "{\"__artwork\":[" + second + "," + first + "]}";
}

// Heap bytes in use through operator new, and their high-water mark since the last reset.
std::atomic<size_t> heapInUse{0};
std::atomic<size_t> heapPeak{0};

void noteAllocation(void* p) {
    const size_t now = heapInUse += malloc_usable_size(p);
    size_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

// Peak heap above what was in use before one call, in MiB.
double extraPeakMiB(const std::string* request) {
    const size_t before = heapInUse.load();
    heapPeak = before;
    Reply reply = call(request);
    benchmark::DoNotOptimize(reply.report.data());
    return static_cast<double>(heapPeak.load() - before) / 1048576.0;
}

void run(benchmark::State& state, const std::string* request) {
    Reply reply;
    for (auto _ : state) {
        reply = call(request);
        benchmark::DoNotOptimize(reply.report.data());
    }
    if (reply.report.rfind("{\"ok\":false", 0) == 0) state.SkipWithError(reply.report.c_str());
    state.counters["tag_MiB"] = static_cast<double>(tag().size()) / 1048576.0;
    state.counters["report_MiB"] = static_cast<double>(reply.report.size()) / 1048576.0;
    state.counters["output_MiB"] = static_cast<double>(reply.outputLength) / 1048576.0;
    state.counters["extra_peak_MiB"] = extraPeakMiB(request);
}

void BM_RichInspect(benchmark::State& state) { run(state, nullptr); }

void BM_RichEditTitle(benchmark::State& state) {
    static const std::string request = "{\"title\":\"Tune\"}";  // same length: the tag stays at 16 MiB
    run(state, &request);
}

void BM_RichEditReorderPictures(benchmark::State& state) {
    static const std::string request = reorderRequest();
    state.counters["request_MiB"] = static_cast<double>(request.size()) / 1048576.0;
    run(state, &request);
}

// The reference: mutagen loading the same tag (pictures included) and saving it, in one process per iteration.
void BM_MutagenLoadSave(benchmark::State& state) {
    const std::string dir = "/tmp/tagsmith-rich-bench-" + std::to_string(getpid());
    const std::string path = dir + ".mp3", script = dir + ".py", out = dir + ".txt";
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(tag().data()), static_cast<std::streamsize>(tag().size()));
        const Bytes silence(417 * 4, 0);
        file.write(reinterpret_cast<const char*>(silence.data()), static_cast<std::streamsize>(silence.size()));
        std::ofstream(script) << "import resource, sys\nfrom mutagen.id3 import ID3\nt = ID3(sys.argv[1])\n"
                                 "t['TIT2'].text = ['New title']\nt.save(sys.argv[1], padding=lambda info: 0)\n"
                                 "open(sys.argv[2], 'w').write(str(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))\n";
    }
    const std::string command = "/usr/bin/python3 " + script + " " + path + " " + out;
    if (std::system("/usr/bin/python3 -c 'import mutagen' 2>/dev/null") != 0) state.SkipWithError("python3-mutagen is not installed");
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("mutagen failed");
    }
    std::ifstream peak(out);
    long kib = 0;
    peak >> kib;
    state.counters["process_peak_MiB"] = static_cast<double>(kib) / 1024.0;
    for (const auto& name : {path, script, out}) std::remove(name.c_str());
}

}  // namespace

BENCHMARK(BM_RichInspect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RichEditTitle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RichEditReorderPictures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutagenLoadSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    noteAllocation(p);
    return p;
}

// The replaced operator new takes its memory from malloc, so free is its match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (!p) return;
    heapInUse -= malloc_usable_size(p);
    std::free(p);
}

void operator delete(void* p, size_t) noexcept { operator delete(p); }
