/*
 * Derives the saved-event locations from one root, without creating a folder or checking that one
 * exists. The main file is placed first and the other paths are built from its folder, made
 * absolute, so they stay beside it even when the root is relative. The environment helper only
 * supplies a root, which is empty when the variable is unset.
 */
#include "recovery/event_recovery_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zarn::recovery {

QString EventRecoveryPaths::folder() const { return QFileInfo(mainFile).absolutePath(); }

QString EventRecoveryPaths::restorePointsFolder() const {
  return QDir(folder()).filePath(QStringLiteral("restore-points"));
}

EventRecoveryPaths eventRecoveryPaths(const QString& root) {
  QString base = root.trimmed();
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".zarn"));
  EventRecoveryPaths paths;
  paths.mainFile = QDir(base).filePath(QStringLiteral("event-recovery.json"));
  const QDir folder(QFileInfo(paths.mainFile).absolutePath());
  paths.backupFile = folder.filePath(QStringLiteral("event-recovery.backup.json"));
  paths.archivesFolder = folder.filePath(QStringLiteral("recovery-archives"));
  paths.sessionHistoryFolder = folder.filePath(QStringLiteral("session-history"));
  return paths;
}

QString eventRecoveryRootFromEnvironment() {
  return QString::fromLocal8Bit(qgetenv("ZARN_UI_SMOKE_DATA_ROOT")).trimmed();
}

}  // namespace zarn::recovery
