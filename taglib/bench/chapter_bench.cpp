// The chapter graph check and the repair review at the record limit: 509
// chapters under two tables of 255 and 254 children and a top-level table,
// 512 records in all. The review rebuilds the contents, so it drops the
// three tables, sorts the chapters and checks the rebuilt graph.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "chapters/chapter_graph.h"
#include "chapters/chapter_repair.h"
#include "structured/value.h"
#include "zarn/tagsmith_chapters.h"

namespace {

using tagsmith::structured::Value;

std::vector<Value> fullGraph() {
    constexpr size_t kChapters = 509;
    std::vector<Value> records;
    Value groups[2] = {Value::array(), Value::array()};
    for (size_t i = 0; i < kChapters; ++i) {
        const std::string id = "chapter-" + std::to_string(i);
        groups[i / 255].push_back(id);
        // Start times out of order so that the review's sort has work to do.
        const uint64_t start = (i * 7919) % 100000;
        records.push_back(Value::object({{"sourceIndex", i}, {"readOnly", false}, {"elementId", id}, {"kind", "chapter"},
                                         {"startTime", start}, {"endTime", start + 500}, {"startOffset", nullptr},
                                         {"endOffset", nullptr}, {"title", "Chapter " + std::to_string(i)},
                                         {"titlePresent", true}, {"extraFrames", ""}}));
    }
    auto table = [&](size_t source, const std::string& id, bool topLevel, Value children) {
        records.push_back(Value::object({{"sourceIndex", source}, {"readOnly", false}, {"elementId", id}, {"kind", "toc"},
                                         {"topLevel", topLevel}, {"ordered", true}, {"children", std::move(children)},
                                         {"title", ""}, {"titlePresent", false}, {"extraFrames", ""}}));
    };
    table(kChapters, "part-1", false, groups[0]);
    table(kChapters + 1, "part-2", false, groups[1]);
    table(kChapters + 2, "toc", true, Value::array({"part-1", "part-2"}));
    return records;
}

void BM_ChapterGraphValidation(benchmark::State& state) {
    const auto records = fullGraph();
    for (auto _ : state) {
        auto status = tagsmith::chapters::validate_graph(records);
        if (!status) state.SkipWithError(status.error().c_str());
    }
}

void BM_ChapterRepairReviewRebuild(benchmark::State& state) {
    const auto records = fullGraph();
    const Value none = Value::array();
    for (auto _ : state) {
        auto review = tagsmith::chapters::review_repair(records, none, true);
        if (!review) state.SkipWithError(review.error().c_str());
        benchmark::DoNotOptimize(review);
    }
}

// The same review through the C entry: JSON request in, JSON review out.
void BM_ChapterRepairReviewEntry(benchmark::State& state) {
    const std::string request = R"({"source":)" + Value(fullGraph()).dump() + R"(,"remove":[],"rebuildContents":true})";
    size_t reportLength = 0;
    for (auto _ : state) {
        tagsmith_chapter_repair_review(
            reinterpret_cast<const uint8_t*>(request.data()), request.size(),
            [](const char*, size_t length, const uint8_t*, size_t, void* context) { *static_cast<size_t*>(context) = length; },
            &reportLength);
    }
    state.counters["requestBytes"] = static_cast<double>(request.size());
}

}  // namespace

BENCHMARK(BM_ChapterGraphValidation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChapterRepairReviewRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChapterRepairReviewEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
