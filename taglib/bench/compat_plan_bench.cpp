// The version conversion plan of a tag of 65,536 frames (the most a tag may
// hold): user texts, comments and opaque frames from ID3v2.3 to ID3v2.4,
// planned directly and through the compatibility entry.
#include <benchmark/benchmark.h>

#include <string>

#include "compat/conversion_plan.h"
#include "compat/converted_frame.h"
#include "lib/basic_fields_reader.h"
#include "structured/json_reader.h"
#include "zarn/tagsmith_id3.h"

namespace {

using namespace std::string_literals;
using tagsmith::Bytes;

// The remainder of i picks the frame kind: 16,384 UFID, 16,384 COMM and, as remainders 2 and 3
// share a case, 32,768 TXXX. The number in each body keeps the frames distinct.
Bytes largeTag() {
    Bytes body;
    for (int i = 0; i < 65536; ++i) {
        const std::string n = std::to_string(i);
        std::string frameBody;
        const char* id;
        switch (i % 4) {
        // The s suffix keeps the embedded zero bytes, which a plain literal would cut the text at.
        case 0: id = "UFID", frameBody = "owner\0"s + n; break;
        case 1: id = "COMM", frameBody = "\0eng"s + "c" + n + "\0comment text "s + n; break;
        default: id = "TXXX", frameBody = "\1\xFF\xFE"s + "k\0"s + std::string(n.size() * 2, '\0') + "\0\0\xFF\xFE" "v\0"s; break;
        }
        if (i % 4 >= 2) {
            // A UTF-16 description that differs per frame: "k" and the digits.
            for (size_t d = 0; d < n.size(); ++d) frameBody[5 + d * 2] = n[d];
        }
        Bytes frame = tagsmith::compat::encodeFrame(id, Bytes(frameBody.begin(), frameBody.end()), 0, 3);
        body.insert(body.end(), frame.begin(), frame.end());
    }
    return *tagsmith::compat::buildTag(3, body);
}

// Built on first use and then shared by both benchmarks.
const Bytes& tag() {
    static const Bytes bytes = largeTag();
    return bytes;
}

void BM_CompatPlan65536Frames(benchmark::State& state) {
    // Parsing stays outside the loop, so only the planning is timed.
    auto parsed = tagsmith::lib::readBasicFields(tag());
    auto options = *tagsmith::structured::JsonReader::read(R"({"version":4})");
    for (auto _ : state) {
        auto plan = tagsmith::compat::planConversion(*parsed, options);
        // The plan is tested before its report is read, as a failed one has no report to look
        // into.
        if (!plan || plan->report["ready"] != true) state.SkipWithError("plan not ready");
        benchmark::DoNotOptimize(plan);
    }
    state.counters["frames"] = 65536;
}
BENCHMARK(BM_CompatPlan65536Frames)->Unit(benchmark::kMillisecond);

void BM_CompatEntry65536Frames(benchmark::State& state) {
    const std::string request = R"({"__id3":{"version":4}})";
    size_t output = 0;
    for (auto _ : state) {
        // The callback captures nothing, so it can serve as a plain C function pointer; the length
        // comes back through the context argument.
        tagsmith_compat_process(tag().data(), tag().size(), reinterpret_cast<const uint8_t*>(request.data()), request.size(),
                                [](const char*, size_t, const uint8_t*, size_t length, void* context) { *static_cast<size_t*>(context) = length; },
                                &output);
        if (output == 0) state.SkipWithError("no converted tag");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tag().size()));
}
BENCHMARK(BM_CompatEntry65536Frames)->Unit(benchmark::kMillisecond);

}  // namespace
