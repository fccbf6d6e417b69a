// An exclusive lock on a file, held for the object's life: flock, so it is
// tied to this open file description and ends when the process does.
#pragma once

#include <string>

class EventLockFile {
 public:
  enum class Outcome { Locked, HeldElsewhere, Failed };

  // Opens (creating it 0600, never through a symbolic link) and tries the
  // lock once without waiting.
  explicit EventLockFile(const std::string& path);
  ~EventLockFile();

  EventLockFile(const EventLockFile&) = delete;
  EventLockFile& operator=(const EventLockFile&) = delete;

  Outcome outcome() const { return outcome_; }

 private:
  int fd_ = -1;
  Outcome outcome_ = Outcome::Failed;
};
