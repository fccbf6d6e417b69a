// Makes the event recovery file durable off the interface thread and holds
// the per-event lock file ("<recovery file>.lock") for as long as it lives,
// so that two running instances never write the same event. Until event
// recovery lands it writes nothing; the lock is real.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "zarn/platform/exclusive_lock.h"

class ZarnRecoveryWriter {
 public:
  struct Result {
    quint64 sequence = 0;
    bool ok = false;
    bool automatic = false;
    bool protectedEvent = false;
    int singers = 0;
    int queue = 0;
    double milliseconds = 0.0;
    QString message;
  };
  using ResultCallback = std::function<void(const Result&)>;

  ZarnRecoveryWriter(const QString& primaryPath, const QString& backupPath, ResultCallback onResult);
  ~ZarnRecoveryWriter();

  ZarnRecoveryWriter(const ZarnRecoveryWriter&) = delete;
  ZarnRecoveryWriter& operator=(const ZarnRecoveryWriter&) = delete;

  bool ownsEventLock() const { return ownsLock_; }
  // Empty while the lock is held.
  QString lockErrorMessage() const { return lockError_; }
  // The last write's result; without the lock, a protected failure that
  // carries the lock message.
  Result waitForLastResult() const;

 private:
  QString primaryPath_;
  QString backupPath_;
  ResultCallback onResult_;
  std::optional<zarn::platform::ExclusiveLock> lock_;
  bool ownsLock_ = false;
  QString lockError_;
  Result lastResult_;
};
