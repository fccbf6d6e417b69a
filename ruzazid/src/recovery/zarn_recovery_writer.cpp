#include "recovery/zarn_recovery_writer.h"

#include <QDir>
#include <QFileInfo>

#include "recovery/event_lock_file.h"

ZarnRecoveryWriter::ZarnRecoveryWriter(const QString& primaryPath, const QString& backupPath,
                                       ResultCallback onResult)
    : primaryPath_(primaryPath), backupPath_(backupPath), onResult_(std::move(onResult)) {
  if (!QDir().mkpath(QFileInfo(primaryPath_).absolutePath())) {
    lockError_ = QStringLiteral("Could not create the event recovery folder");
    return;
  }
  lock_ = std::make_unique<EventLockFile>(QFile::encodeName(primaryPath_ + QStringLiteral(".lock")).toStdString());
  switch (lock_->outcome()) {
    case EventLockFile::Outcome::Locked:
      ownsLock_ = true;
      return;
    case EventLockFile::Outcome::HeldElsewhere:
      lockError_ = QStringLiteral("Another Zarn process owns this event; close it before editing or saving");
      break;
    case EventLockFile::Outcome::Failed:
      lockError_ = QStringLiteral("Could not lock event recovery; the event is protected from writes");
      break;
  }
  lock_.reset();
}

ZarnRecoveryWriter::~ZarnRecoveryWriter() = default;

ZarnRecoveryWriter::Result ZarnRecoveryWriter::waitForLastResult() const {
  if (ownsLock_) return lastResult_;
  Result failure;
  failure.protectedEvent = true;
  failure.message = lockError_;
  return failure;
}
