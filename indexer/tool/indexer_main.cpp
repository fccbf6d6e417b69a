/*
 * Dispatches the command line to an indexer command and turns its outcome into an exit status.
 * indexer_main tries the automation commands, then checks the argument count and encoding, and
 * only then builds the options and calls runCommand. The command helpers check their required
 * options before starting work and pass failures back as a ProgramStatus, so command failures are
 * printed in one place. An unknown command is kept apart from a failed one by an empty optional.
 */
#include "indexer_main.h"

#include <optional>

#include "command_options.h"
#include "generations/writer_lock.h"
#include "index_build.h"
#include "indexer_control.h"
#include "inspection_commands.h"
#include "json_text.h"
#include "status_output.h"
#include "sweep_loop.h"
#include "zarn/automation/automation_command.h"
#include "zarn/automation/standard_streams.h"
#include "zarn/platform/utf8.h"

namespace zarn::indexer::tool {

const char* const kUsageText =
    "usage:\n"
    "  zarn-indexer prune-cache --out <index-root>\n"
    "  zarn-indexer rebuild --media-root <dir> [--media-root <dir> ...] --out <index-root>\n"
    "  zarn-indexer build --media-root <dir> [--media-root <dir> ...] --out <index-dir>\n"
    "  zarn-indexer watch --media-root <dir> [--media-root <dir> ...] --out <index-root> [--interval-seconds <n>]\n"
    "  zarn-indexer search --index <index-dir-or-root> --query <text> [--distance <n>]\n"
    "  zarn-indexer bench --media-root <dir>\n";

namespace {

constexpr uint64_t kDefaultInterval = 300;
constexpr uint64_t kDefaultDistance = 2;

// Only a missing option is an error here; an empty value passes through.
ProgramResult<std::string> required(const CommandOptions& options, std::string_view name) {
    std::optional<std::string> value = options.value(name);
    if (!value) return ProgramError::plain(std::string(name) + " is required");
    return std::move(*value);
}

ProgramStatus runBuild(const CommandOptions& options) {
    const std::vector<std::string> roots = options.mediaRoots();
    ProgramResult<std::string> out = required(options, "--out");
    if (!out) return std::move(out).takeError();
    // Taken before the scan and held until this function returns, so the build and its summary
    // line both happen under the writer lock.
    IndexResult<WriterLock> lock = lock_writer(*out);
    if (!lock) return fromIndex(IndexError{lock.error()});
    ProgramResult<BuildSummary> summary = run_build(roots, *out);
    if (!summary) return std::move(summary).takeError();
    write_output("{\"name\":\"zarn_indexer_build\",\"tracks\":" + std::to_string(summary->tracks) +
                 ",\"keys\":" + std::to_string(summary->keys) + ",\"indexBytes\":" +
                 std::to_string(summary->indexBytes) + ",\"scanMs\":" + fixed_decimals(summary->scanMs, 6) +
                 ",\"buildMs\":" + fixed_decimals(summary->buildMs, 6) + ",\"ok\":true}\n");
    return programDone();
}

// Serves both rebuild and watch; the flag is passed on to run_sweeps, and only rebuild can be
// paused over standard input.
ProgramStatus runSweeps(const CommandOptions& options, bool rebuild) {
    const std::vector<std::string> roots = options.mediaRoots();
    ProgramResult<std::string> out = required(options, "--out");
    if (!out) return std::move(out).takeError();
    uint64_t interval = options.number("--interval-seconds", UINT64_MAX, kDefaultInterval);
    // An interval of zero is raised to one second, so run_sweeps is given at least 1.
    if (interval == 0) interval = 1;
    if (rebuild && options.flag("--stdin-control")) {
        // Control has to be on before the sweeps begin, because wait_for_control returns at once
        // until it is enabled; a PAUSE already sent then holds the first control point.
        if (ProgramStatus spawned = spawn_stdin_control(); !spawned) return spawned;
    }
    enable_status_lines();
    return run_sweeps(roots, *out, interval, rebuild);
}

ProgramStatus runSearch(const CommandOptions& options) {
    ProgramResult<std::string> index = required(options, "--index");
    if (!index) return std::move(index).takeError();
    ProgramResult<std::string> query = required(options, "--query");
    if (!query) return std::move(query).takeError();
    // The bound matches the type of the cast below.
    const uint64_t distance = options.number("--distance", UINT32_MAX, kDefaultDistance);
    return run_search(*index, *query, uint32_t(distance));
}

// An empty result means the name is no command, which leads to the usage text and status 2; a set
// one carries success or an error.
std::optional<ProgramStatus> runCommand(const std::string& command, const CommandOptions& options) {
    if (command == "build") return runBuild(options);
    if (command == "rebuild") return runSweeps(options, true);
    if (command == "watch") return runSweeps(options, false);
    if (command == "search") return runSearch(options);
    if (command == "bench") {
        ProgramResult<std::string> root = required(options, "--media-root");
        if (!root) return std::move(root).takeError();
        return run_bench(*root);
    }
    if (command == "prune-cache") {
        ProgramResult<std::string> out = required(options, "--out");
        if (!out) return std::move(out).takeError();
        return run_prune_cache(*out);
    }
    return std::nullopt;
}

}  // namespace

int indexer_main(const std::vector<std::string>& arguments) {
    // Skips the program path; the test keeps the iterator within an empty list.
    const std::vector<std::string> afterProgram(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    if (std::optional<int> handled = automation::run_automation_command(afterProgram, kToolName, kToolVersion)) {
        return *handled;
    }
    if (arguments.size() < 2) {
        automation::writeStandardError(kUsageText);
        return 2;
    }
    for (const std::string& argument : arguments) {
        if (!platform::isValidUtf8(argument)) {
            write_error_line("Error: " + ProgramError::plain("arguments must be valid UTF-8").diagnostic());
            return 1;
        }
    }
    std::optional<ProgramStatus> status = runCommand(arguments[1], CommandOptions(arguments));
    if (!status) {
        automation::writeStandardError(kUsageText);
        return 2;
    }
    // The outer optional is known to be set here; the inner test asks whether the command
    // succeeded.
    if (!*status) {
        write_error_line("Error: " + status->error().diagnostic());
        return 1;
    }
    return 0;
}

}  // namespace zarn::indexer::tool
