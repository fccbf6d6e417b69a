/*
 * Measures how fast a folder's disk takes and returns data, and saves the result as JSON. A run
 * resolves its folders, clamps the requested sizes, then checks free space, writes a temporary
 * file, reads it back and deletes it, adding a timed metric to one shared run record after each
 * step. That record is then turned into a summary, the summary into a document, and the document
 * into an export file with a stamped copy. Failures inside the measured steps become a message and
 * a false ok flag, so a failed run still yields a document. Folders must be resolved before sizes
 * and paths are used, and the total metric must be added before the document is built.
 */
#include "performance_probe/performance_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <sstream>

#include "operations/operation_answers.h"
#include "performance_probe/platform/resident_memory.h"
#include "zarn/pcm.h"
#include "zarn/platform/path_status.h"
#include "zarn/platform/per_user_folder.h"

namespace zarn::core {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Requested sizes are clamped into these ranges: 1 MiB to 10 GiB for the file, 64 KiB to 16 MiB
// for a block. The block limit also bounds the memory of the write and read buffers.
constexpr uint64_t kSmallestWrite = 1048576;
constexpr uint64_t kLargestWrite = 10737418240ULL;
constexpr uint64_t kSmallestBlock = 65536;
constexpr uint64_t kLargestBlock = 16777216;
// Room that must remain beyond the payload, here 1 GiB, so that the probe does not fill the
// volume.
constexpr uint64_t kFreeSpaceHeadroom = 1073741824;
// The seed is constant, so each run with the same block size writes identical data.
constexpr uint64_t kGeneratorSeed = 0x5A61726E50726F62ULL;  // "ZarnProb"

const char* const kCompleted = "Performance probe completed";

// A file descriptor closed on every way out.
class FileDescriptor {
public:
    // Takes ownership of the descriptor. A negative value from a failed open is accepted and is
    // never closed; callers test get() before using it.
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Two copies would close the same descriptor number twice, and the second close could hit a
    // file opened in between.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return fd_; }
    // Closes early and reports whether the system accepted it. The member is cleared first so the
    // destructor cannot close the number again; calling this with nothing open counts as success.
    bool close() noexcept {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Makes a new file for writing at `path`. A file or link already there is
// removed first (never written through), and the new one is created
// exclusively without following links, so a link planted in the folder
// cannot send the write elsewhere.
int createFreshFile(const fs::path& path) noexcept {
    ::unlink(path.c_str());
    // O_EXCL makes the open fail if something reappears under the name after the unlink. Mode 0600
    // keeps the file to its owner, and a failure comes back as -1.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// A write may take only part of the data, so the loop moves on by what was accepted: with 10 bytes
// and a first write of 6, it retries with the remaining 4. Interrupted calls are repeated. A
// result of 0 counts as failure, since looping on it might never end.
bool writeAll(int fd, const char* data, size_t size) noexcept {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Returns the bytes of the blocks that were written in full, so a result below `total` tells the
// caller about a stop, a write error or a file that could not be created (0).
uint64_t writeProbeFile(const fs::path& path, uint64_t total, uint64_t block, const std::stop_token& stop) {
    std::vector<char> buffer(block, 0);
    std::mt19937_64 generator(kGeneratorSeed);
    // Fills the block with pseudo-random words, so the payload is not one long run of zeros. Only
    // whole 8-byte words are filled: a block of 65537 bytes gets 8192 words and its last byte
    // stays zero.
    for (uint64_t word = 0; word < block / 8; ++word) {
        uint64_t value = generator();
        std::memcpy(buffer.data() + word * 8, &value, 8);
    }
    FileDescriptor file(createFreshFile(path));
    if (file.get() < 0) return 0;
    uint64_t written = 0;
    while (written < total && !stop.stop_requested()) {
        // The last block is cut to what remains: for 1048576 bytes in blocks of 1000000, the
        // second write carries 48576.
        uint64_t chunk = std::min(block, total - written);
        if (!writeAll(file.get(), buffer.data(), chunk)) break;
        written += chunk;
    }
    file.close();
    return written;
}

// Counts what can be read until the end of the file. A read error or a stop request also just ends
// the loop, so the caller must compare the count with what was written to notice either.
uint64_t readProbeFile(const fs::path& path, uint64_t block, const std::stop_token& stop) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) return 0;
    std::vector<char> buffer(block);
    uint64_t total = 0;
    while (!stop.stop_requested()) {
        ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<uint64_t>(got);
    }
    return total;
}

// Answers 0 when the query fails, which makes the caller treat the volume as too full and leave
// out the write test.
uint64_t availableBytes(const fs::path& folder) noexcept {
    std::error_code error;
    fs::space_info space = fs::space(folder, error);
    return error ? 0 : space.available;
}

// The given folder (or the fallback when none is given), made with its
// parents and canonicalised; a folder that cannot be made, or that is a
// symbolic link, gives way to the fallback.
fs::path resolveFolder(const fs::path& given, const fs::path& fallback) {
    // With no folder given, the fallback is returned even if it cannot be created; the failure
    // then shows when a file is opened in it.
    if (given.empty()) {
        std::error_code error;
        fs::create_directories(fallback, error);
        if (error) return fallback;
        fs::path canonical = fs::weakly_canonical(fallback, error);
        return error ? fallback : canonical;
    }
    std::error_code error;
    if (platform::isSymbolicLink(given)) return fallback;
    fs::create_directories(given, error);
    // The link test is repeated because the path may have changed between the first test and the
    // creation.
    if (error || platform::isSymbolicLink(given)) return fallback;
    fs::path canonical = fs::weakly_canonical(given, error);
    return error ? given : canonical;
}

// UTC keeps the names in time order across clock changes for daylight saving. The resolution is
// one second, so two runs within the same second share a stamp.
std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return std::string(text, length);
}

// Everything one run collects, passed to the builders below. The sizes in `settings` are replaced
// by the clamped ones, while the folders actually used are in the separate path members, not in
// `settings`.
struct ProbeRun {
    PerformanceProbeSettings settings;
    fs::path diagnosticsDirectory;
    fs::path targetDirectory;
    fs::path exportPath;
    fs::path archivePath;
    uint64_t residentStartBytes = 0;
    uint64_t residentEndBytes = 0;
    uint64_t availableBeforeBytes = 0;
    uint64_t availableAfterBytes = 0;
    std::vector<PerformanceMetric> metrics;
};

// The step ends at the moment of this call, so call it directly after the work being timed.
// Dividing nanoseconds keeps fractions: 2500000 ns becomes 2.5 ms. Steps that move no data pass 0
// bytes.
void appendPerformanceMetric(ProbeRun& run, const char* name, Clock::time_point start, uint64_t bytes,
                             const char* detail) {
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    double milliseconds = static_cast<double>(nanoseconds) / 1000000.0;
    run.metrics.push_back(
        PerformanceMetric{name, milliseconds, bytes, zarn_lib_bytes_per_second(bytes, milliseconds), detail});
}

// Picks the write, read and total figures out of the metrics by name, so these strings must stay
// equal to the ones used in runPerformanceProbe. The payload is the configured size, even if
// nothing was written. A write at 500 MB/s followed by a read at 2000 MB/s or more sets the cache
// flag.
PerformanceProbeSummary buildPerformanceProbeSummary(const ProbeRun& run, bool ok, const std::string& message,
                                                     bool exported) {
    PerformanceProbeSummary summary;
    summary.ok = ok;
    summary.status = ok ? "ok" : "error";
    summary.message = message;
    summary.exported = exported;
    if (exported) summary.exportedPath = run.exportPath.string();
    summary.payloadBytes = run.settings.writeBytes;
    summary.payloadLabel = formatByteSize(summary.payloadBytes);
    summary.probeIdentity = "core-managed";
    for (const PerformanceMetric& metric : run.metrics) {
        if (metric.name == "PerformanceProbe.DiskWrite") {
            summary.writePresent = true;
            summary.writeBytes = metric.bytes;
            summary.writeBytesPerSecond = metric.bytesPerSecond;
            summary.writeBytesPerSecondInteger = roundToUnsigned(metric.bytesPerSecond);
        } else if (metric.name == "PerformanceProbe.DiskRead") {
            summary.readPresent = true;
            summary.readBytes = metric.bytes;
            summary.readBytesPerSecond = metric.bytesPerSecond;
            summary.readBytesPerSecondInteger = roundToUnsigned(metric.bytesPerSecond);
        } else if (metric.name == "PerformanceProbe.Total") {
            summary.totalMilliseconds = metric.milliseconds;
        }
    }
    // The data is not committed to the device before the read, so a read
    // this much faster than the write most likely came from the page cache.
    summary.readMayIncludeCache = summary.writePresent && summary.readPresent && summary.writeBytesPerSecond > 0 &&
                                  summary.readBytesPerSecond >= 4 * summary.writeBytesPerSecond;
    // A failed run shows no speeds in its summary, since they could come from partial transfers.
    // This must follow the loop and the cache test, which would set the values again. The total
    // time stays, as do the raw metrics in the document.
    if (!ok) {
        summary.writePresent = summary.readPresent = summary.readMayIncludeCache = false;
        summary.writeBytes = summary.readBytes = 0;
        summary.writeBytesPerSecond = summary.readBytesPerSecond = 0.0;
        summary.writeBytesPerSecondInteger = summary.readBytesPerSecondInteger = 0;
    }
    return summary;
}

// The nested "summary" object is the part that parsePerformanceProbeSummary reads back. Both path
// members are empty strings when the run was not exported.
std::string writePerformanceProbeJson(const ProbeRun& run, const PerformanceProbeSummary& summary) {
    std::ostringstream out;
    out << "{\"status\":";
    writeJsonString(out, summary.status);
    out << ",\"message\":";
    writeJsonString(out, summary.message);
    out << ",\"kind\":\"performance_probe\",\"schemaVersion\":1,\"platform\":\"linux\",\"summary\":";
    writePerformanceProbeSummaryJson(out, summary);
    out << ",\"exportedPath\":";
    writeJsonString(out, summary.exportedPath.empty() ? std::string() : run.exportPath.string());
    out << ",\"archivedPath\":";
    writeJsonString(out, summary.exported ? run.archivePath.string() : std::string());
    out << ",\"diagnosticsDirectory\":";
    writeJsonString(out, run.diagnosticsDirectory.string());
    out << ",\"targetDirectory\":";
    writeJsonString(out, run.targetDirectory.string());
    out << ",\"configuration\":{\"writeBytes\":" << run.settings.writeBytes
        << ",\"blockBytes\":" << run.settings.blockBytes
        << ",\"skipWriteTest\":" << (run.settings.skipWriteTest ? "true" : "false") << '}';
    out << ",\"memory\":{\"residentStartBytes\":" << run.residentStartBytes
        << ",\"residentEndBytes\":" << run.residentEndBytes << '}';
    out << ",\"disk\":{\"availableBeforeBytes\":" << run.availableBeforeBytes
        << ",\"availableAfterBytes\":" << run.availableAfterBytes << '}';
    out << ",\"metrics\":[";
    for (size_t i = 0; i < run.metrics.size(); ++i) {
        const PerformanceMetric& metric = run.metrics[i];
        if (i != 0) out << ',';
        out << "{\"name\":";
        writeJsonString(out, metric.name);
        out << ",\"milliseconds\":";
        writeGeneralNumber(out, metric.milliseconds);
        out << ",\"bytes\":" << metric.bytes << ",\"bytesPerSecond\":";
        writeGeneralNumber(out, metric.bytesPerSecond);
        out << ",\"detail\":";
        writeJsonString(out, metric.detail);
        out << '}';
    }
    out << "]}";
    return out.str();
}

// The document is made from the finished summary, so the two agree on status, message and paths.
PerformanceProbeOutcome buildOutcome(const ProbeRun& run, bool ok, std::string message, bool exported) {
    PerformanceProbeOutcome outcome;
    outcome.ok = ok;
    outcome.statusCode = ok ? 200 : 500;
    outcome.summary = buildPerformanceProbeSummary(run, ok, message, exported);
    // Moved only after the summary has taken its copy; the other order would leave the summary
    // with a moved-from text.
    outcome.message = std::move(message);
    if (exported) outcome.exportedPath = run.exportPath;
    outcome.json = writePerformanceProbeJson(run, outcome.summary);
    return outcome;
}

bool writeDocument(const fs::path& path, const std::string& document) noexcept {
    FileDescriptor file(createFreshFile(path));
    if (file.get() < 0) return false;
    bool written = writeAll(file.get(), document.data(), document.size()) && writeAll(file.get(), "\n", 1);
    // close() stands first so that it runs even after a failed write, and because some file
    // systems report a write error only on closing.
    return file.close() && written;
}

}  // namespace

PerformanceProbeOutcome runPerformanceProbe(const PerformanceProbeSettings& settings, std::stop_token stop) {
    Clock::time_point runStart = Clock::now();
    ProbeRun run;
    run.settings = settings;
    fs::path base = platform::perUserTemporaryFolder().toOptional().value_or(fs::path("."));
    fs::path defaultDiagnostics = base / "zarn-diagnostics";
    run.diagnosticsDirectory = resolveFolder(settings.diagnosticsDirectory, defaultDiagnostics);
    // Falls back to the diagnostics folder, which therefore has to be resolved first.
    run.targetDirectory = resolveFolder(settings.targetDirectory, run.diagnosticsDirectory);
    // The clamped values go into the run's own settings, so the document reports what was really
    // used: a request for 0 bytes becomes 1048576.
    run.settings.writeBytes = std::clamp(settings.writeBytes, kSmallestWrite, kLargestWrite);
    run.settings.blockBytes = std::clamp(settings.blockBytes, kSmallestBlock, kLargestBlock);
    run.residentStartBytes = processResidentBytes();
    run.exportPath = run.diagnosticsDirectory / "dated-timings.json";
    run.archivePath = run.diagnosticsDirectory / ("dated-timings-" + utcStamp() + ".json");
    fs::path temporary = run.targetDirectory / ".zarn-performance-probe.tmp";

    bool ok = true;
    std::string message = kCompleted;
    try {
        Clock::time_point step = Clock::now();
        run.availableBeforeBytes = availableBytes(run.targetDirectory);
        appendPerformanceMetric(run, "PerformanceProbe.DiskStat", step, 0, "target free-space check");
        // With the default payload of 104857600 bytes, the test below needs at least 1178599424
        // bytes available.
        const uint64_t writeBytes = run.settings.writeBytes;
        // A deliberate skip comes before the space test, so a nearly full volume does not fail a
        // run that writes nothing.
        if (run.settings.skipWriteTest) {
        } else if (run.availableBeforeBytes < writeBytes + kFreeSpaceHeadroom) {
            message = "Performance probe skipped write test; target volume does not have enough free space";
            ok = false;
        } else {
            step = Clock::now();
            uint64_t written = writeProbeFile(temporary, writeBytes, run.settings.blockBytes, stop);
            appendPerformanceMetric(run, "PerformanceProbe.DiskWrite", step, written, "sequential temporary-file write");
            // The run goes on to the read after a short write; if the read falls short too, its
            // message replaces this one.
            if (written != writeBytes) {
                message = "Performance probe write test did not complete";
                ok = false;
            }
            step = Clock::now();
            uint64_t read = readProbeFile(temporary, run.settings.blockBytes, stop);
            appendPerformanceMetric(run, "PerformanceProbe.DiskRead", step, read, "sequential temporary-file read");
            // Compared with the bytes written rather than requested, so a short write that is read
            // back in full is not reported as a read failure as well.
            if (read != written) {
                message = "Performance probe read test did not complete";
                ok = false;
            }
        }
        step = Clock::now();
        ::unlink(temporary.c_str());
        appendPerformanceMetric(run, "PerformanceProbe.Cleanup", step, 0, "temporary probe file removal");
        run.availableAfterBytes = availableBytes(run.targetDirectory);
    } catch (const std::exception& error) {
        // Exceptions such as a failed buffer allocation arrive here. The temporary file is removed
        // on this path too, since the normal cleanup was passed over.
        message = error.what();
        ::unlink(temporary.c_str());
        ok = false;
        run.availableAfterBytes = 0;
    } catch (...) {
        message = "Performance probe failed";
        ::unlink(temporary.c_str());
        ok = false;
        run.availableAfterBytes = 0;
    }
    // Placed after the handlers so that failed runs get a total as well.
    appendPerformanceMetric(run, "PerformanceProbe.Total", runStart, 0, "core-managed probe runtime");
    run.residentEndBytes = processResidentBytes();

    std::error_code ignored;
    fs::create_directories(run.diagnosticsDirectory, ignored);
    // The document names the export, so it is built as exported first and
    // rebuilt when the export turns out to have failed.
    PerformanceProbeOutcome outcome = buildOutcome(run, ok, message, true);
    if (writeDocument(run.exportPath, outcome.json)) {
        // The stamped copy is written only once the main export has succeeded, and its result does
        // not change the outcome.
        writeDocument(run.archivePath, outcome.json);
        return outcome;
    }
    ::unlink(run.exportPath.c_str());
    // Only a run that was fine until now gets the export message; an earlier failure keeps its
    // own, more useful one.
    if (ok) {
        message = "Performance probe completed but export failed";
        ok = false;
    }
    return buildOutcome(run, ok, message, false);
}

}  // namespace zarn::core
