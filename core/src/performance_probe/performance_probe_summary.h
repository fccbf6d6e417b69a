// The summary of one probe run, as the document carries it and as the
// diagnostics window loads it back; and the display texts of sizes, rates
// and durations.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace zarn::core {

struct PerformanceProbeSummary {
    bool ok = false;
    std::string status;
    std::string message;
    bool exported = false;
    std::string exportedPath;
    bool writePresent = false;
    uint64_t writeBytes = 0;
    double writeBytesPerSecond = 0.0;
    uint64_t writeBytesPerSecondInteger = 0;
    bool readPresent = false;
    uint64_t readBytes = 0;
    double readBytesPerSecond = 0.0;
    uint64_t readBytesPerSecondInteger = 0;
    double totalMilliseconds = 0.0;
    uint64_t payloadBytes = 0;
    std::string payloadLabel;
    std::string probeIdentity = "core-managed";
    bool readMayIncludeCache = false;
};

void writePerformanceProbeSummaryJson(std::ostream& out, const PerformanceProbeSummary& summary);

// Reads the "summary" member of a probe document. Anything malformed gives
// a fresh summary.
PerformanceProbeSummary parsePerformanceProbeSummary(std::string_view document);

// 0 for NaN, infinities and values up to 0; 2^64 - 1 above the largest
// double below 2^64 (also recording target 27); otherwise rounded half away
// from zero.
uint64_t roundToUnsigned(double value) noexcept;

std::string formatByteSize(uint64_t bytes);
std::string formatByteRate(double bytesPerSecond);
std::string formatDuration(double milliseconds);

}  // namespace zarn::core
