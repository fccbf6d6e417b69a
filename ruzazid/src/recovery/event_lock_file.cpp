/*
 * Takes a non-blocking exclusive flock on construction and keeps the descriptor only on success;
 * closing it on destruction ends the lock.
 */
#include "recovery/event_lock_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

EventLockFile::EventLockFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  int result;
  do {
    result = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    outcome_ = Outcome::Locked;
    return;
  }
  // Read errno before close, which may overwrite it.
  outcome_ = errno == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::Failed;
  ::close(fd_);
  fd_ = -1;
}

EventLockFile::~EventLockFile() {
  if (fd_ >= 0) ::close(fd_);
}
