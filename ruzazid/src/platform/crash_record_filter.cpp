/*
 * Leaves one small binary record behind when the process dies from a fatal signal or an uncaught
 * exception. Installation opens the file and keeps its descriptor before it registers the
 * handlers, so a handler finds what it needs ready. Both the signal handler and the terminate
 * handler go through writeCrashRecord, where an atomic flag lets just one record through, and then
 * let the process die.
 */
#include "platform/crash_record_filter.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "diagnostics/session_trace.h"

namespace zarn::qtquick {

namespace {

// Written once before any handler is installed, only read afterwards.
int recordDescriptor = -1;
std::atomic<bool> recordWritten{false};
QString recordPath;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Stores the lowest byte first by shifting, whatever the machine's byte order: the value 11
// becomes 0B 00 00 00.
void putLittleEndian(unsigned char* target, uint32_t value) {
  for (int index = 0; index < 4; ++index) target[index] = static_cast<unsigned char>(value >> (8 * index));
}

void onFatalSignal(int signalNumber) {
  writeCrashRecord(static_cast<uint32_t>(signalNumber));
  // SA_RESETHAND put the default action back: the re-raise ends the process as the signal would have.
  ::raise(signalNumber);
}

void onTerminate() {
  writeCrashRecord(0);
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

void writeCrashRecord(uint32_t code) {
  // The descriptor is tested first, so a call before installation does not use up the flag;
  // exchange returns the old value, so of two crashing threads just one goes on.
  if (recordDescriptor < 0 || recordWritten.exchange(true)) return;
  unsigned char record[kCrashRecordSize];
  putLittleEndian(record, kCrashRecordMagic);
  putLittleEndian(record + 4, kCrashRecordVersion);
  putLittleEndian(record + 8, static_cast<uint32_t>(::getpid()));
  putLittleEndian(record + 12, static_cast<uint32_t>(::gettid()));
  putLittleEndian(record + 16, code);
  [[maybe_unused]] const ssize_t written = ::pwrite(recordDescriptor, record, sizeof record, 0);
}

void installCrashRecordFilter() {
  if (recordDescriptor >= 0) return;
  const QString trace = sessionTracePath();
  if (trace.isEmpty()) return;
  const QString path = trace + QStringLiteral(".crash.bin");
  const int descriptor =
      ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) return;
  recordDescriptor = descriptor;
  recordPath = path;

  // A stack overflow leaves no room for the handler on the thread's own stack.
  static std::vector<char> alternateStack(std::max<size_t>(SIGSTKSZ, 65536));
  stack_t stack{};
  stack.ss_sp = alternateStack.data();
  stack.ss_size = alternateStack.size();
  ::sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  // SA_NODEFER leaves the signal unblocked inside its handler, so the re-raise there takes effect
  // at once.
  action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kFatalSignals) ::sigaction(signalNumber, &action, nullptr);
  std::set_terminate(onTerminate);
}

QString crashRecordPath() { return recordPath; }

}  // namespace zarn::qtquick
