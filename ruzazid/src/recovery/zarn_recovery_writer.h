// Makes the event recovery file durable off the interface thread and holds
// the per-event lock file ("<recovery file>.lock") for as long as it lives,
// so that two running instances never write the same event. One thread
// turns submitted snapshots into documents, keeps the previous good one as
// the backup, replaces the recovery file atomically and takes restore
// points; rapid submissions coalesce to the newest.
#pragma once

#include <QSet>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "recovery/event_recovery_document.h"
#include "zarn/platform/exclusive_lock.h"
#include "zarn/platform/file_stamp.h"

class ZarnRecoveryWriter {
 public:
  using EventInput = zarn::recovery::EventInput;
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
  // Called on the writer thread once per finished write; must not wait for
  // the writer.
  using ResultCallback = std::function<void(const Result&)>;

  ZarnRecoveryWriter(const QString& primaryPath, const QString& backupPath, ResultCallback onResult);
  // Writes a pending submission, joins the thread, releases the lock.
  ~ZarnRecoveryWriter();

  ZarnRecoveryWriter(const ZarnRecoveryWriter&) = delete;
  ZarnRecoveryWriter& operator=(const ZarnRecoveryWriter&) = delete;

  // The submission's sequence number; 0 without the lock or once stopping.
  quint64 submitEvent(const EventInput& input, bool automatic);
  // Waits until nothing is pending or running; without the lock, at once a
  // protected failure that carries the lock message.
  Result waitForLastResult();

  bool ownsEventLock() const { return ownsLock_; }
  // Empty while the lock is held.
  QString lockErrorMessage() const { return lockError_; }

 private:
  struct Pending {
    EventInput input;
    quint64 sequence = 0;
    bool automatic = false;
  };
  struct BackupStep;
  void run();
  Result writeSnapshot(const Pending& pending);
  // Runs beside the encoding of the next document; reads only what the
  // writer thread leaves alone until it is joined.
  BackupStep keepBackup(bool ownPrimary) const;

  QString primaryPath_;
  QString backupPath_;
  ResultCallback onResult_;
  std::optional<zarn::platform::ExclusiveLock> lock_;
  bool ownsLock_ = false;
  QString lockError_;

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::optional<Pending> pending_;
  bool busy_ = false;
  bool stop_ = false;
  quint64 counter_ = 0;
  Result lastResult_;
  // Writer thread only: the primary as this writer last wrote it, valid by
  // construction, and its stamp right after. While the stamp holds, the
  // file is not read and checked again before it becomes the backup.
  QByteArray lastWritten_;
  std::optional<zarn::platform::FileStamp> lastWrittenStamp_;
  QSet<QString> knownRestorePoints_;
  std::thread thread_;
};
