// Dated copies of good snapshots beside the recovery file (the first good
// snapshot of each day, week and month), and the retention of the recovery
// archives folder.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QSet>
#include <QString>

namespace zarn::recovery {

struct RestorePeriod {
  const char* folder;
  const char* label;
  int kept;
};
// daily, weekly, monthly, in that order.
const RestorePeriod* restorePeriods(int& count);

QString restorePointsFolder(const QString& recoveryFilePath);
// "recovery-<period>-<yyyy-MM-dd>" for the period that `today` falls in
// (weeks begin on Monday).
QString restorePointName(const RestorePeriod& period, const QDate& today);

// Takes the restore points of the three periods that have none (or only an
// unreadable one) yet. Runs on the recovery writer's thread.
// `known`, when given, holds the points this writer took or checked
// before: while such a point's file is there it is not read again.
void writeRestorePoints(const QString& recoveryFilePath, const QByteArray& bytes,
                        const QDate& today = QDate::currentDate(), QSet<QString>* known = nullptr);

// Removes the staging folders a killed writer left among the restore
// points; only the lock holder may call it.
void removeRestorePointStaging(const QString& recoveryFilePath);

// Removes the oldest "recovery-*" folders until at most `maxCount` remain
// and they hold at most `maxBytes`; stops at the first that cannot go.
void pruneRecoveryArchives(const QString& archivesFolder, int maxCount, qint64 maxBytes);

// Total size of the files under the folder, hidden ones left out.
qint64 folderFileBytes(const QString& folder);

}  // namespace zarn::recovery
