// Crash records: a 20-byte record written into a file opened at start-up
// beside the session trace, so the evidence of a crash never depends on
// memory, locks or the interface engine. The handlers run on whichever
// thread crashed and use only the stack, the kept descriptor and write(2).
#pragma once

#include <QString>
#include <cstdint>

namespace zarn::qtquick {

inline constexpr uint32_t kCrashRecordMagic = 0x5A41524E;  // "NRAZ" on disk
inline constexpr uint32_t kCrashRecordVersion = 1;
inline constexpr int kCrashRecordSize = 20;

// Opens (or empties) sessionTracePath() + ".crash.bin" and installs the
// fatal-signal handlers on an alternate stack and the terminate handler.
// Does nothing without a trace path; any failure leaves the program as it
// would run without crash records. Call once, from the main thread.
void installCrashRecordFilter();

// Writes the one record with `code` (the signal number, 0 for an uncaught
// exception). Async-signal-safe; the first call of the process wins.
void writeCrashRecord(uint32_t code);

// The record file of this run, empty when none was opened.
QString crashRecordPath();

}  // namespace zarn::qtquick
