// HTTP head admission at the request server's largest request (128 KiB):
// one whole head per call, and the whole cost of a head that arrives one
// byte per read, since the server rescans the buffer on every read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "zarn/http_head.h"

namespace {

constexpr uint64_t kLargestRequest = 131072;
constexpr uint64_t kLargestBody = 65536;
constexpr uint64_t kNoLimit = UINT64_MAX;

// A GET whose head, with a browser-like header line repeated, is exactly
// the largest request the server admits.
std::string largestHead() {
    std::string head = "GET /api/search?q=bohemian HTTP/1.1\r\nHost: 192.168.1.20:8080\r\n";
    const std::string line =
        "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0\r\n";
    while (head.size() + line.size() + 2 <= kLargestRequest) head += line;
    std::string filler = "X-Pad: ";
    filler.append(kLargestRequest - head.size() - filler.size() - 4, 'p');
    head += filler + "\r\n\r\n";
    return head;
}

void BM_HttpHeadWhole(benchmark::State& state) {
    const std::string head = largestHead();
    HttpAdmission outcome{};
    for (auto _ : state) {
        zarn_lib_http_request_admit(head.data(), head.size(), kLargestRequest, kLargestBody, kNoLimit, &outcome);
        benchmark::DoNotOptimize(outcome);
    }
    if (outcome.status != ZARN_HTTP_COMPLETE) state.SkipWithError("the largest head was not admitted");
    state.counters["head_bytes"] = static_cast<double>(head.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * head.size()));
}
BENCHMARK(BM_HttpHeadWhole)->Unit(benchmark::kMicrosecond);

// Reference: only finding the blank line, the least any admission must do.
void BM_BlankLineSearchReference(benchmark::State& state) {
    const std::string head = largestHead();
    for (auto _ : state) {
        size_t at = std::string_view(head).find("\r\n\r\n");
        benchmark::DoNotOptimize(at);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * head.size()));
}
BENCHMARK(BM_BlankLineSearchReference)->Unit(benchmark::kMicrosecond);

void BM_HttpHeadOneBytePerRead(benchmark::State& state) {
    const std::string head = largestHead();
    HttpAdmission outcome{};
    for (auto _ : state) {
        for (size_t received = 1; received <= head.size(); ++received) {
            zarn_lib_http_request_admit(head.data(), received, kLargestRequest, kLargestBody, kNoLimit, &outcome);
            benchmark::DoNotOptimize(outcome);
        }
    }
    if (outcome.status != ZARN_HTTP_COMPLETE) state.SkipWithError("the largest head was not admitted");
    state.counters["reads"] = static_cast<double>(head.size());
}
BENCHMARK(BM_HttpHeadOneBytePerRead)->Unit(benchmark::kMillisecond)->Iterations(3);

// A head as a browser sends it, for scale.
void BM_HttpHeadBrowser(benchmark::State& state) {
    const std::string head =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1:8765\r\nConnection: keep-alive\r\n"
        "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "HeadlessChrome/156.0.0.0 Safari/537.36\r\nAccept: text/html,application/xhtml+xml,"
        "application/xml;q=0.9,*/*;q=0.8\r\nAccept-Encoding: gzip, deflate, br, zstd\r\n"
        "Accept-Language: en-US,en;q=0.9\r\n\r\n";
    HttpAdmission outcome{};
    for (auto _ : state) {
        zarn_lib_http_request_admit(head.data(), head.size(), kLargestRequest, kLargestBody, kNoLimit, &outcome);
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["head_bytes"] = static_cast<double>(head.size());
}
BENCHMARK(BM_HttpHeadBrowser)->Unit(benchmark::kMicrosecond);

}  // namespace
