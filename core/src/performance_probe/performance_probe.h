// The disk performance probe: checks the target volume's free space,
// writes a temporary file sequentially in blocks, reads it back, removes
// it, times every step and writes the JSON document of the run into the
// diagnostics folder (a fixed name and a time-stamped archive).
//
// Its files live in a per-user folder unless the caller names one; a caller
// folder that is a symbolic link is refused, and every file is created
// without following links. The stop token is honoured between blocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "performance_probe/performance_probe_summary.h"

namespace zarn::core {

inline constexpr uint64_t kProbeDefaultWriteBytes = 104857600;
inline constexpr uint64_t kProbeDefaultBlockBytes = 4194304;

struct PerformanceProbeSettings {
    std::filesystem::path diagnosticsDirectory;  // empty: the default folder
    std::filesystem::path targetDirectory;       // empty: the diagnostics folder
    uint64_t writeBytes = kProbeDefaultWriteBytes;
    uint64_t blockBytes = kProbeDefaultBlockBytes;
    bool skipWriteTest = false;
};

struct PerformanceMetric {
    std::string name;
    double milliseconds = 0.0;
    uint64_t bytes = 0;
    double bytesPerSecond = 0.0;
    std::string detail;
};

struct PerformanceProbeOutcome {
    bool ok = false;
    int32_t statusCode = 500;
    std::string message;
    std::string json;
    std::optional<std::filesystem::path> exportedPath;
    PerformanceProbeSummary summary;
};

PerformanceProbeOutcome runPerformanceProbe(const PerformanceProbeSettings& settings, std::stop_token stop = {});

}  // namespace zarn::core
