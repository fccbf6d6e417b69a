// The operator application's start-up sequence, from the command modes
// that end without a window to the event loop and the ordered clean-up.
#pragma once

namespace zarn::qtquick {

inline constexpr const char* kDisplayVersion = "2026.1.012.001";
inline constexpr const char* kTraceVersion = "2026.1.12.1";
inline constexpr const char* kReleaseDate = "2026-11-19";
inline constexpr const char* kToolName = "Zarn";
inline constexpr const char* kApplicationName = "Zarn Ruzazid";

// The process exit code.
int runProgramEntry(int argc, char** argv);

}  // namespace zarn::qtquick
