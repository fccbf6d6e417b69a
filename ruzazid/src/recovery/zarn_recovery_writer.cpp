#include "recovery/zarn_recovery_writer.h"

#include <QDir>
#include <QFileInfo>

#include "zarn/platform/native_path.h"

ZarnRecoveryWriter::ZarnRecoveryWriter(const QString& primaryPath, const QString& backupPath,
                                       ResultCallback onResult)
    : primaryPath_(primaryPath), backupPath_(backupPath), onResult_(std::move(onResult)) {
  if (!QDir().mkpath(QFileInfo(primaryPath_).absolutePath())) {
    lockError_ = QStringLiteral("Could not create the event recovery folder");
    return;
  }
  const QByteArray lockPath = (primaryPath_ + QStringLiteral(".lock")).toUtf8();
  auto path = zarn::platform::nativePathFromUtf8(std::string_view(lockPath.constData(), lockPath.size()));
  auto lock = path.ok() ? zarn::platform::ExclusiveLock::tryAcquire(path.value())
                        : zarn::platform::Result<zarn::platform::ExclusiveLock>(path.error());
  if (lock.ok()) {
    lock_.emplace(std::move(lock).value());
    ownsLock_ = true;
    return;
  }
  lockError_ = lock.error().refusal() == zarn::platform::Refusal::Busy
                   ? QStringLiteral("Another Zarn process owns this event; close it before editing or saving")
                   : QStringLiteral("Could not lock event recovery; the event is protected from writes");
}

ZarnRecoveryWriter::~ZarnRecoveryWriter() = default;

ZarnRecoveryWriter::Result ZarnRecoveryWriter::waitForLastResult() const {
  if (ownsLock_) return lastResult_;
  Result failure;
  failure.protectedEvent = true;
  failure.message = lockError_;
  return failure;
}
