// C entries of the probe summary and the display formatters.
#include <cstring>

#include "context/core_thread_state.h"
#include "performance_probe/performance_probe.h"
#include "zarn/probe.h"

using namespace zarn::core;

namespace {

// Each thread has its own summary, so a load is visible only to getters called on the same thread.
PerformanceProbeSummary& threadSummary() noexcept {
    thread_local PerformanceProbeSummary summary;
    return summary;
}

// Catches everything, because an exception leaving a noexcept function would end the process. A
// failed format gives an empty text instead.
template <typename Format>
const char* formatted(Format&& format) noexcept {
    try {
        return returnText(format());
    } catch (...) {
        return "";
    }
}

}  // namespace

extern "C" {

// The default of 104857600 fits; a new default above 2147483647 would not survive this cast.
int32_t zarn_performance_probe_default_write_bytes(void) noexcept {
    return static_cast<int32_t>(kProbeDefaultWriteBytes);
}

const char* zarn_format_byte_size(uint64_t bytes) noexcept {
    return formatted([&] { return formatByteSize(bytes); });
}

const char* zarn_format_byte_rate(double bytesPerSecond) noexcept {
    return formatted([&] { return formatByteRate(bytesPerSecond); });
}

const char* zarn_format_milliseconds(double milliseconds) noexcept {
    return formatted([&] { return formatDuration(milliseconds); });
}

int zarn_performance_probe_load_summary(const char* document) noexcept {
    PerformanceProbeSummary& summary = threadSummary();
    try {
        std::string_view text;
        // Reads one byte past the parser's limit of 1048576, so an overlong document is refused
        // rather than cut and parsed. Null is handled as an empty document.
        if (document != nullptr) text = std::string_view(document, strnlen(document, 1048577));
        summary = parsePerformanceProbeSummary(text);
    } catch (...) {
        // Clears the summary so that figures from an earlier load do not remain after a failure.
        summary = PerformanceProbeSummary{};
    }
    // Answers 1 for a parsed summary, even that of a failed run, as its status is filled in; a
    // fresh one gives 0.
    return summary.ok || !summary.status.empty() || summary.payloadBytes != 0 ? 1 : 0;
}

int zarn_performance_probe_ok(void) noexcept { return threadSummary().ok ? 1 : 0; }
// This and the other text getters point into the thread's summary, so the pointer must not be used
// after the next load on that thread or after the thread ends.
const char* zarn_performance_probe_message(void) noexcept { return threadSummary().message.c_str(); }
const char* zarn_performance_probe_exported_path(void) noexcept { return threadSummary().exportedPath.c_str(); }
int zarn_performance_probe_write_present(void) noexcept { return threadSummary().writePresent ? 1 : 0; }
double zarn_performance_probe_write_bytes_per_second(void) noexcept { return threadSummary().writeBytesPerSecond; }
int zarn_performance_probe_read_present(void) noexcept { return threadSummary().readPresent ? 1 : 0; }
double zarn_performance_probe_read_bytes_per_second(void) noexcept { return threadSummary().readBytesPerSecond; }
double zarn_performance_probe_total_milliseconds(void) noexcept { return threadSummary().totalMilliseconds; }
const char* zarn_performance_probe_payload_label(void) noexcept { return threadSummary().payloadLabel.c_str(); }
// Gives "core-managed" even before a first load, since that is the member's default.
const char* zarn_performance_probe_identity(void) noexcept { return threadSummary().probeIdentity.c_str(); }

}  // extern "C"
