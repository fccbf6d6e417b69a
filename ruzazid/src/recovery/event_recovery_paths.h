// Where the saved event lives: the recovery file, its backup, the lock,
// restore points, recovery archives and the session history, all beside
// one another in the data folder.
#pragma once

#include <QString>

namespace zarn::recovery {

struct EventRecoveryPaths {
  QString mainFile;
  QString backupFile;
  QString archivesFolder;
  QString sessionHistoryFolder;

  QString folder() const;
  QString lockFile() const { return mainFile + QStringLiteral(".lock"); }
  QString restorePointsFolder() const;
};

// The root trimmed; empty: the application's writable data folder, else
// ".zarn" in the home folder.
EventRecoveryPaths eventRecoveryPaths(const QString& root);
// The root the operator state passes: ZARN_UI_SMOKE_DATA_ROOT, trimmed.
QString eventRecoveryRootFromEnvironment();

}  // namespace zarn::recovery
