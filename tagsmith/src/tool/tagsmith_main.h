// The zarn-tagsmith program: the automation commands first, then the four
// read-only reviews. Exit codes: 0 ready, 2 choices left unresolved, 1 any
// failure (with one line "Zarn Tagsmith: <message>" on standard error).
#pragma once

namespace zarn::tagsmith_tool {

inline constexpr const char* kToolName = "ZarnTagsmith";
inline constexpr const char* kToolVersion = "0.20.0";

// Runs one command and ends the process with its exit code.
[[noreturn]] void tagsmith_main(int argc, char** argv);

}  // namespace zarn::tagsmith_tool
