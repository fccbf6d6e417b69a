// The zarn-indexer program: the shared automation commands first, then the
// six indexer commands, else the usage text (status 2). A failed command
// writes one "Error: " line and ends with status 1.
#pragma once

#include <string>
#include <vector>

namespace zarn::indexer::tool {

inline constexpr const char* kToolName = "zarn-indexer";
inline constexpr const char* kToolVersion = "0.1.0";

extern const char* const kUsageText;

// `arguments` starts with the program path; returns the exit status.
int indexer_main(const std::vector<std::string>& arguments);

}  // namespace zarn::indexer::tool
