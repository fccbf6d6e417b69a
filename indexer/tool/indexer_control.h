// The pause state a parent steers through the indexer's standard input:
// "PAUSE <n>" stops the work at its next control point (and, for n != 0,
// says "PAUSED\t<n>" once stopped), "RESUME" lets it go on, and the end of
// input cancels it. One reader thread writes the state; the working thread
// only reads it and waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "program_error.h"

namespace zarn::indexer::tool {

struct ControlLine {
    enum Kind { Resume, Pause };
    Kind kind;
    uint64_t identifier = 0;
};

// One input line without its line feed (a carriage return before it is
// removed by the caller); nothing for a line that is ignored.
std::optional<ControlLine> parse_control_line(std::string_view line);

// Enables control, takes in the input already waiting (so lines sent, or an
// input closed, before the program started count at the first control
// point), and starts the detached standard-input reader for the rest.
ProgramStatus spawn_stdin_control();

// Returns at once unless control is enabled; otherwise waits while paused
// and fails with the disconnection error once the input has ended.
ProgramStatus wait_for_control();

}  // namespace zarn::indexer::tool
