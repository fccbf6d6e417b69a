/*
 * Turns termination signals into a Qt signal. The handler writes the signal number into a
 * non-blocking pipe held in a file-level array, and the socket notifier wakes the event loop,
 * where drain empties the pipe and emits quitRequested. The pipe has to exist before the handlers
 * are installed, and the handlers have to go before it is closed.
 */
#include "platform/quit_signal_notifier.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace zarn::qtquick {

namespace {

int quitPipe[2] = {-1, -1};
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onQuitSignal(int signalNumber) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  // A full pipe already holds a pending request.
  [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

ZarnQuitSignalNotifier::ZarnQuitSignalNotifier(QObject* parent) : QObject(parent) {
  // A second instance finds the pipe open and stays without a notifier.
  if (quitPipe[0] >= 0 || ::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &ZarnQuitSignalNotifier::drain);
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kQuitSignals) ::sigaction(signalNumber, &action, nullptr);
}

ZarnQuitSignalNotifier::~ZarnQuitSignalNotifier() {
  if (!notifier_) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kQuitSignals) ::sigaction(signalNumber, &action, nullptr);
  ::close(quitPipe[0]);
  ::close(quitPipe[1]);
  quitPipe[0] = quitPipe[1] = -1;
}

// Several pending bytes give one request: after 15 and then 2, it emits 2.
void ZarnQuitSignalNotifier::drain() {
  unsigned char byte = 0;
  int last = 0;
  while (::read(quitPipe[0], &byte, 1) == 1) last = byte;
  if (last != 0) emit quitRequested(last);
}

}  // namespace zarn::qtquick
