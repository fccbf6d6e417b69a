/*
 * Builds an archive in a hidden pending folder and gives it its final name only when the copies
 * and the manifest are written. The pending guard removes the folder on an early return; the
 * rename ends its job, and pruning follows. The archive's name is handed out last, so a false
 * answer leaves it empty.
 */
#include "recovery/recovery_archive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cstdio>

#include "recovery/event_recovery_document.h"
#include "recovery/recovery_files.h"
#include "recovery/restore_points.h"

namespace zarn::recovery {
namespace {

// Removes the pending folder unless it was published.
struct PendingArchive {
  QString path;
  ~PendingArchive() {
    if (!path.isEmpty()) QDir(path).removeRecursively();
  }
};

// Reads one byte past the bound so that an oversized source is refused by the write instead of
// being cut; an empty source is refused there too.
bool copyVerified(const QString& source, const QString& target) {
  QFile file(source);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.read(kMaxEventSnapshotBytes + 1);
  if (file.error() != QFile::NoError) return false;
  if (!writeRecoveryFileAtomically(target, bytes)) return false;
  QFile copy(target);
  return copy.open(QIODevice::ReadOnly) && copy.readAll() == bytes;
}

}  // namespace

bool archiveRecoveryFiles(const EventRecoveryPaths& paths, int maxArchives, qint64 maxBytes, QString& archiveName) {
  archiveName.clear();
  if (!QFileInfo(paths.mainFile).isFile() || !QDir().mkpath(paths.archivesFolder)) return false;
  const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
  const QString name = QStringLiteral("recovery-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(uuid);
  const QDir archives(paths.archivesFolder);
  PendingArchive pending{archives.filePath(QStringLiteral(".pending-%1").arg(uuid))};
  if (!QDir().mkdir(pending.path)) {
    // The folder was not made here, so the guard must not remove whatever has that name.
    pending.path.clear();
    return false;
  }
  QJsonArray files;
  for (const QString& source : {paths.mainFile, paths.backupFile}) {
    if (!QFileInfo::exists(source)) continue;
    const QString fileName = QFileInfo(source).fileName();
    if (!copyVerified(source, QDir(pending.path).filePath(fileName))) return false;
    files.append(fileName);
  }
  // The main file may have gone since the first check; a backup alone is no archive.
  if (!files.contains(QStringLiteral("event-recovery.json"))) return false;
  const QJsonObject manifest{
      {QStringLiteral("archiveFormat"), QStringLiteral("zarn.recovery-session")},
      {QStringLiteral("archivedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
      {QStringLiteral("files"), files}};
  if (!writeRecoveryFileAtomically(QDir(pending.path).filePath(QStringLiteral("manifest.json")),
                                   QJsonDocument(manifest).toJson(QJsonDocument::Indented)))
    return false;
  const QString target = archives.filePath(name);
  // Both names lie in the archives folder, so the finished archive appears under its name in one
  // step.
  if (std::rename(QFile::encodeName(pending.path).constData(), QFile::encodeName(target).constData()) != 0) return false;
  pending.path.clear();
  syncFolder(paths.archivesFolder);
  pruneRecoveryArchives(paths.archivesFolder, maxArchives, maxBytes);
  // Checked after pruning, so success means the new archive outlasted it.
  if (!QFileInfo(QDir(target).filePath(QStringLiteral("event-recovery.json"))).isFile()) return false;
  archiveName = name;
  return true;
}

}  // namespace zarn::recovery
