/*
 * Writes the indexer's output lines and ends the process when standard output no longer takes
 * them. Progress lines are dropped until an atomic flag is set, then go through the same write, so
 * a lost reader can end a sweep there too.
 */
#include "status_output.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "json_text.h"
#include "zarn/automation/standard_streams.h"

namespace zarn::indexer::tool {
namespace {

std::atomic<bool> statusLinesEnabled{false};

}  // namespace

void write_output(std::string_view text) {
    const tagsmith::Status written = automation::writeStandardOutput(text, {});
    if (written) return;
    automation::writeStandardError("Error: standard output closed: " + written.error() + "\n");
    // The detached standard-input reader may still be blocked; nothing is left to clean up.
    std::_Exit(1);
}

void write_error_line(std::string_view line) {
    automation::writeStandardError(std::string(line) + "\n");
}

void enable_status_lines() { statusLinesEnabled.store(true); }

void progress_line(uint64_t percent, uint64_t processed, uint64_t total, std::string_view status) {
    if (!statusLinesEnabled.load()) return;
    // A percent of 100 goes out as 99, while 95 passes unchanged.
    write_output("PROGRESS\t{\"percent\":" + std::to_string(percent < 99 ? percent : 99) +
                 ",\"processed\":" + std::to_string(processed) + ",\"total\":" + std::to_string(total) +
                 ",\"status\":" + json_string(status) + "}\n");
}

}  // namespace zarn::indexer::tool
