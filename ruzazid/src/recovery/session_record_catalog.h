// The saved sessions found on disk, as the Sessions window lists them: the
// session history tree, the recovery archives and the restore points, one
// record per folder that holds an "event-recovery.json" snapshot. Reads
// only the file system, so it runs on a worker.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace zarn::recovery {

struct EventRecoveryPaths;

struct SessionRecordCatalog {
  QVariantList rows;
  QStringList paths;  // each row's folder, at the row's position
  QSet<QString> names;  // folder names taken; the first of a name wins
};

// Adds the records of one source. `sessionHistory` searches every folder
// below `folder` that holds a snapshot; otherwise its "recovery-*" folders.
// With a label the source is a restore point one: only valid snapshots
// count and they carry the label.
void scanSessionRecordFolders(SessionRecordCatalog& catalog, const QString& folder, bool sessionHistory,
                              const QString& restorePointLabel);

// Session history, then archives, then the daily, weekly and monthly
// restore points beside `recoveryFile` (none when it is empty).
SessionRecordCatalog buildSessionRecordCatalog(const QString& sessionHistoryFolder, const QString& archivesFolder,
                                               const QString& recoveryFile);

// {"rows", "paths"} of the catalogue of these locations.
QVariantMap listRecoveryArchives(const EventRecoveryPaths& paths);

}  // namespace zarn::recovery
