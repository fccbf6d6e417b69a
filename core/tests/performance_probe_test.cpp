// The disk performance probe, its document, the summary loader and the
// display formatters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "operations/core_dispatcher.h"
#include "performance_probe/performance_probe.h"
#include "zarn/jobs.h"
#include "zarn/probe.h"

namespace zarn::core {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that contents compare byte for byte. A file that cannot be opened gives
// an empty string, the same as an empty file.
std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own folder under /tmp and removes it afterwards. The probe helper returns
// the parsed document and keeps the raw result in outcome, so a test can compare the JSON with the
// status code, message and path reported beside it.
class PerformanceProbe : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zarn-probe-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code keeps a failed removal from throwing out of TearDown.
        fs::remove_all(root, ignored);
    }
    // Runs the probe and checks that its document is JSON.
    nlohmann::json probe(PerformanceProbeSettings settings, std::stop_token stop = {}) {
        outcome = runPerformanceProbe(settings, stop);
        EXPECT_TRUE(nlohmann::json::accept(outcome.json)) << outcome.json;
        // With exceptions turned off, bad JSON gives a discarded value, so the failed expectation
        // above is what gets reported.
        return nlohmann::json::parse(outcome.json, nullptr, false);
    }
    PerformanceProbeSettings inRoot(bool skipWriteTest) const {
        PerformanceProbeSettings settings;
        // Neither folder is created here. Tests that do not create them rely on the probe to do
        // so.
        settings.diagnosticsDirectory = root / "diagnostics";
        settings.targetDirectory = root / "target";
        // Both sizes equal the lower clamps, so the probe takes them unchanged: a write test
        // covers 1 MiB in 16 blocks of 64 KiB.
        settings.writeBytes = 1048576;
        settings.blockBytes = 65536;
        settings.skipWriteTest = skipWriteTest;
        return settings;
    }
    static std::vector<std::string> metricNames(const nlohmann::json& document) {
        std::vector<std::string> names;
        for (const auto& metric : document["metrics"]) names.push_back(metric["name"]);
        return names;
    }

    fs::path root;
    PerformanceProbeOutcome outcome;
};

// Sizes outside the range are pulled to its nearest end and not refused: 1 MiB to 10 GiB for the
// payload and 64 KiB to 16 MiB for a block. The write test is skipped, so the 10 GiB row takes no
// disk space, yet the summary still reports the clamped payload.
TEST_F(PerformanceProbe, SizesAreClamped) {
    struct Row {
        uint64_t writeBytes, blockBytes, expectedWrite, expectedBlock;
    } rows[] = {{0, 1, 1048576, 65536}, {20000000000ULL, 100000000, 10737418240ULL, 16777216}};
    for (const Row& row : rows) {
        PerformanceProbeSettings settings = inRoot(true);
        settings.writeBytes = row.writeBytes;
        settings.blockBytes = row.blockBytes;
        nlohmann::json document = probe(settings);
        EXPECT_EQ(document["configuration"]["writeBytes"], row.expectedWrite);
        EXPECT_EQ(document["configuration"]["blockBytes"], row.expectedBlock);
        EXPECT_EQ(document["summary"]["payloadBytes"], row.expectedWrite);
    }
}

TEST_F(PerformanceProbe, SkippedWriteTestExportsTheDocumentTwice) {
    nlohmann::json document = probe(inRoot(true));
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.statusCode, 200);
    EXPECT_EQ(outcome.message, "Performance probe completed");
    EXPECT_EQ(document["platform"], "linux");
    EXPECT_EQ(document["kind"], "performance_probe");
    // Order matters in this comparison. Skipping the write also drops the read metric, since there
    // is no file to read back.
    EXPECT_EQ(metricNames(document), (std::vector<std::string>{"PerformanceProbe.DiskStat", "PerformanceProbe.Cleanup",
                                                               "PerformanceProbe.Total"}));
    EXPECT_EQ(document["summary"]["writePresent"], false);
    EXPECT_EQ(document["summary"]["payloadLabel"], "1 MiB");
    EXPECT_GT(document["memory"]["residentStartBytes"].get<uint64_t>(), 0u);
    EXPECT_GT(document["disk"]["availableBeforeBytes"].get<uint64_t>(), 0u);

    fs::path exported = document["exportedPath"].get<std::string>();
    fs::path archived = document["archivedPath"].get<std::string>();
    EXPECT_EQ(exported.filename(), "dated-timings.json");
    // The date and time in the archive name change with each run, so only the length is compared
    // with a sample name.
    EXPECT_EQ(archived.filename().string().size(), std::string("dated-timings-20261221-183000.json").size());
    // Both files hold the same text as outcome.json plus a newline. That text contains both paths,
    // so they have to be settled before either file is written.
    EXPECT_EQ(readWhole(exported), outcome.json + "\n");
    EXPECT_EQ(readWhole(archived), outcome.json + "\n");
    ASSERT_TRUE(outcome.exportedPath.has_value());
    EXPECT_EQ(*outcome.exportedPath, exported);
}

TEST_F(PerformanceProbe, WritesReadsAndRemovesTheTemporaryFile) {
    nlohmann::json document = probe(inRoot(false));
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(metricNames(document),
              (std::vector<std::string>{"PerformanceProbe.DiskStat", "PerformanceProbe.DiskWrite",
                                        "PerformanceProbe.DiskRead", "PerformanceProbe.Cleanup",
                                        "PerformanceProbe.Total"}));
    // Positions 1 and 2 are the write and the read, as the name list above establishes.
    EXPECT_EQ(document["metrics"][1]["bytes"], 1048576);
    EXPECT_EQ(document["metrics"][2]["bytes"], 1048576);
    EXPECT_EQ(document["summary"]["writePresent"], true);
    EXPECT_EQ(document["summary"]["readBytes"], 1048576);
    // Whether the read may have come from the cache depends on the machine, so the test only
    // requires that flag and text agree.
    bool cacheHint = document["summary"]["readMayIncludeCache"];
    EXPECT_EQ(document["summary"]["readCacheHint"], cacheHint ? "may include OS cache" : "");
    // symlink_status does not follow links, so even a dangling link left under this name would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "target" / ".zarn-performance-probe.tmp")));
}

// Puts links to a victim file at the two fixed names the probe writes to, its temporary file and
// its export. The run must still succeed, leave the victim's text alone and end with the export no
// longer being a link.
TEST_F(PerformanceProbe, PlantedLinksAreNeverWrittenThrough) {
    fs::create_directories(root / "target");
    fs::create_directories(root / "diagnostics");
    fs::path victim = root / "victim.txt";
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // probe starts.
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, root / "target" / ".zarn-performance-probe.tmp");
    fs::create_symlink(victim, root / "diagnostics" / "dated-timings.json");
    probe(inRoot(false));
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(readWhole(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(root / "diagnostics" / "dated-timings.json"));
}

TEST_F(PerformanceProbe, CallerFoldersThatAreLinksAreRefused) {
    fs::create_directories(root / "elsewhere");
    fs::create_symlink(root / "elsewhere", root / "linked");
    PerformanceProbeSettings settings = inRoot(true);
    settings.diagnosticsDirectory = root / "linked";
    settings.targetDirectory = root / "linked";
    nlohmann::json document = probe(settings);
    // Both spellings are ruled out, the link itself and the folder it leads to, because a resolved
    // path would otherwise pass the first check.
    EXPECT_NE(document["diagnosticsDirectory"], (root / "linked").string());
    EXPECT_NE(document["diagnosticsDirectory"], (root / "elsewhere").string());
    EXPECT_FALSE(fs::exists(root / "elsewhere" / "dated-timings.json"));
}

// The measurement itself finishes, but a failed export still turns the run into an error with
// status 500. Both paths are then cleared, the archive's too, although only the fixed export name
// is blocked here.
TEST_F(PerformanceProbe, ExportFailureDemotesTheRun) {
    fs::create_directories(root / "diagnostics" / "dated-timings.json");  // a folder where the file goes
    nlohmann::json document = probe(inRoot(true));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.statusCode, 500);
    EXPECT_EQ(outcome.message, "Performance probe completed but export failed");
    EXPECT_EQ(document["status"], "error");
    EXPECT_EQ(document["summary"]["exported"], false);
    EXPECT_EQ(document["exportedPath"], "");
    EXPECT_EQ(document["archivedPath"], "");
    EXPECT_FALSE(outcome.exportedPath.has_value());
}

TEST_F(PerformanceProbe, StopTokenEndsTheWriteBetweenBlocks) {
    std::stop_source stop;
    // Requested before the run starts, so the first check of the token already ends the write.
    // Completing 10 GiB would be unlikely to fit the five-second bound.
    stop.request_stop();
    PerformanceProbeSettings settings = inRoot(false);
    settings.writeBytes = 10737418240ULL;
    auto start = std::chrono::steady_clock::now();
    nlohmann::json document = probe(settings, stop.get_token());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The write test needs the payload plus a reserve of 1 GiB, 11 GiB in this case. A smaller
    // volume makes the probe skip the write before the token matters, so the expected message
    // depends on the machine.
    if (document["disk"]["availableBeforeBytes"].get<uint64_t>() < settings.writeBytes + 1073741824ULL) {
        EXPECT_EQ(outcome.message,
                  "Performance probe skipped write test; target volume does not have enough free space");
    } else {
        EXPECT_EQ(outcome.message, "Performance probe write test did not complete");
        EXPECT_EQ(document["summary"]["writePresent"], false);  // reset on failure
    }
    EXPECT_FALSE(fs::exists(root / "target" / ".zarn-performance-probe.tmp"));
}

// Runs the probe as a queued job, with its parameters passed as text, and frees the queue while up
// to 10 GiB of writing may still lie ahead.
TEST_F(PerformanceProbe, FreeingTheJobQueueDoesNotWaitForAWholeProbe) {
    zarn_operation_job_queue* queue = zarn_operation_job_queue_create();
    zarn_operation_job_set_parameter(queue, "targetDirectory", (root / "target").c_str());
    zarn_operation_job_set_parameter(queue, "diagnosticsDirectory", (root / "diagnostics").c_str());
    zarn_operation_job_set_parameter(queue, "writeBytes", "10737418240");
    uint64_t id = zarn_operation_job_submit(queue, "performance_probe");
    ASSERT_NE(id, 0u);
    for (int i = 0; i < 2000; ++i) {
        // The state reader takes no job id, so each lookup has to come first to choose and refresh
        // the job it reports on. The loop gives up after 2000 rounds of at least one millisecond.
        zarn_operation_job_lookup(queue, id);
        if (zarn_operation_job_state(queue) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto start = std::chrono::steady_clock::now();
    zarn_operation_job_queue_free(queue);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Checked right after the free returns, so freeing must both stop the probe early and let it
    // remove its temporary file first.
    EXPECT_FALSE(fs::exists(root / "target" / ".zarn-performance-probe.tmp"));
}

TEST_F(PerformanceProbe, OperationWithoutParametersUsesTheDefaults) {
    // The default folders live in the per-user runtime folder.
    fs::path runtime = root / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because the pointer from getenv may no longer be valid after setenv.
    std::string savedValue = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    LibraryState state;
    OperationResult result;
    runCoreOperation(result, state, nullptr, OperationRequest{"performance_probe", {}});
    // Restored before the first assertion, so a failing one cannot leave the changed variable to
    // later tests. A variable that was unset is removed again and not set to an empty string.
    if (saved)
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(nlohmann::json::accept(result.json)) << result.json;
    nlohmann::json document = nlohmann::json::parse(result.json);
    // The defaults are a payload of 100 MiB in blocks of 4 MiB, with the write test switched on.
    EXPECT_EQ(document["configuration"]["writeBytes"], 104857600);
    EXPECT_EQ(document["configuration"]["blockBytes"], 4194304);
    EXPECT_EQ(document["configuration"]["skipWriteTest"], false);
    EXPECT_EQ(document["diagnosticsDirectory"], (runtime / "zarn-diagnostics").string());
    // The full write may fail on a machine short of space, so the test does not demand success,
    // only that the status code matches the summary.
    EXPECT_EQ(result.statusCode, document["summary"]["ok"] ? 200 : 500);
    EXPECT_EQ(result.fields.at("message"), result.message);
    if (document["summary"]["exported"] == true) {
        EXPECT_EQ(result.fields.at("exportedPath"), (runtime / "zarn-diagnostics" / "dated-timings.json").string());
    }
}

TEST(PerformanceProbeSummary, LoadsWellFormedSummariesOnly) {
    // A summary loads only as a whole: a field of the wrong type or a negative rate refuses all of
    // it, while a missing message is read as empty text.
    struct Row {
        const char* name;
        const char* document;
        int loaded;
        int ok;
        const char* message;
    } rows[] = {
        {"malformed ok", R"({"summary":{"ok":"yes","message":"m"}})", 0, 0, ""},
        {"only ok", R"({"summary":{"ok":true}})", 1, 1, ""},
        {"negative rate", R"({"summary":{"ok":true,"writeBytesPerSecond":-1}})", 0, 0, ""},
        {"no summary", R"({"status":"ok"})", 0, 0, ""},
        {"summary not an object", R"({"summary":[1]})", 0, 0, ""},
        {"not JSON", "{\"summary\":", 0, 0, ""},
        {"escaped message", R"({"summary":{"ok":false,"message":"a\"b","payloadBytes":5}})", 1, 0, "a\"b"},
    };
    // The readers take no handle and report on the last load, so the order of rows matters. The
    // negative rate row follows one that set ok to 1 and expects 0, which shows that a failed load
    // clears the earlier values.
    for (const Row& row : rows) {
        EXPECT_EQ(zarn_performance_probe_load_summary(row.document), row.loaded) << row.name;
        EXPECT_EQ(zarn_performance_probe_ok(), row.ok) << row.name;
        EXPECT_STREQ(zarn_performance_probe_message(), row.message) << row.name;
        EXPECT_STREQ(zarn_performance_probe_identity(), "core-managed") << row.name;
    }
    EXPECT_EQ(zarn_performance_probe_load_summary(nullptr), 0);
    // This document is well formed, and its padding alone takes it past 1 MiB, so the refusal
    // comes from its size.
    std::string huge = R"({"summary":{"ok":true},"pad":")" + std::string(1048576, 'x') + "\"}";
    EXPECT_EQ(zarn_performance_probe_load_summary(huge.c_str()), 0);
}

TEST(PerformanceProbeSummary, RoundTripsAProbeDocument) {
    PerformanceProbeSettings settings;
    settings.skipWriteTest = true;
    char pattern[] = "/tmp/zarn-probe-summary-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    settings.diagnosticsDirectory = pattern;
    PerformanceProbeOutcome outcome = runPerformanceProbe(settings);
    ASSERT_EQ(zarn_performance_probe_load_summary(outcome.json.c_str()), 1);
    EXPECT_EQ(zarn_performance_probe_ok(), 1);
    EXPECT_STREQ(zarn_performance_probe_message(), "Performance probe completed");
    // The label comes from the default payload size, even though the write test was skipped.
    EXPECT_STREQ(zarn_performance_probe_payload_label(), "100 MiB");
    EXPECT_EQ(zarn_performance_probe_exported_path(), (fs::path(pattern) / "dated-timings.json").string());
    EXPECT_EQ(zarn_performance_probe_write_present(), 0);
    EXPECT_GT(zarn_performance_probe_total_milliseconds(), 0.0);
    fs::remove_all(pattern);
}

TEST(PerformanceProbeFormat, SizesRatesAndDurations) {
    struct Size {
        uint64_t bytes;
        const char* text;
    } sizes[] = {{1023, "1023 B"}, {1024, "1 KiB"}, {1536, "1.5 KiB"}, {1048575, "1024 KiB"},
                 {2147483648ULL, "2 GiB"}, {1125899906842624ULL * 2, "2048 TiB"}, {0, "0 B"}};
    for (const Size& size : sizes) EXPECT_STREQ(zarn_format_byte_size(size.bytes), size.text) << size.bytes;
    struct Duration {
        double milliseconds;
        const char* text;
    } durations[] = {{999.4, "999 ms"}, {999.6, "1000 ms"}, {1500, "1.50 s"}, {0, "0 ms"}};
    for (const Duration& duration : durations)
        EXPECT_STREQ(zarn_format_milliseconds(duration.milliseconds), duration.text) << duration.milliseconds;
    // Rates reuse the size units after rounding, so the extra 0.4 vanishes; a negative rate prints
    // as zero.
    EXPECT_STREQ(zarn_format_byte_rate(2097152.4), "2 MiB/s");
    EXPECT_STREQ(zarn_format_byte_rate(-5), "0 B/s");
    EXPECT_EQ(zarn_performance_probe_default_write_bytes(), 104857600);
}

}  // namespace
}  // namespace zarn::core
