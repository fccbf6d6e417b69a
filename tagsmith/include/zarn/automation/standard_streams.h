// Writing the one document of a console tool run to standard output, and
// its failure line to standard error. Single-threaded tools only: nothing
// else writes these descriptors while a document is written.
#pragma once

#include <string_view>

#include "failure/outcome.h"

namespace zarn::automation {

// Writes `text` and then `ending` to standard output, retrying short
// writes, so a reader sees them together. Fails with the system's
// description of the error (a closed pipe included).
tagsmith::Status writeStandardOutput(std::string_view text, std::string_view ending);

// Writes `line` to standard error; there is nobody left to tell when that fails.
void writeStandardError(std::string_view line);

}  // namespace zarn::automation
