// Standard output of the indexer: whole lines, each written at once, and
// the PROGRESS lines of a sweep. Standard output is written only by the
// working thread. A reader that has gone away ends the process with
// status 1 at the next line: SIGPIPE is ignored, so the write itself fails.
#pragma once

#include <cstdint>
#include <string_view>

namespace zarn::indexer::tool {

// Writes the text (lines ended by the caller) or ends the process.
void write_output(std::string_view text);
void write_error_line(std::string_view line);

// Set by watch and rebuild before their first sweep; never cleared.
void enable_status_lines();
// Nothing unless status lines are enabled; the percent is capped at 99.
void progress_line(uint64_t percent, uint64_t processed, uint64_t total, std::string_view status);

}  // namespace zarn::indexer::tool
