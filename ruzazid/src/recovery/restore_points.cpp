/*
 * Keeps dated copies of a snapshot in daily, weekly and monthly folders beside the recovery file,
 * and trims old copies and archives. A write visits the periods in turn: where the period's dated
 * folder already holds a valid snapshot nothing is written, otherwise the bytes are staged in a
 * hidden folder, read back, renamed into place, and surplus points removed. The folder name
 * carries the first day of its period, so the name alone tells whether the period is covered. A
 * failed step is not reported; it ends that period's work and the next period is still tried.
 */
#include "recovery/restore_points.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>

#include "recovery/event_recovery_document.h"
#include "recovery/recovery_files.h"

namespace zarn::recovery {
namespace {

// The folder text serves as directory name, as part of each point's name and as the key periodDate
// compares with, so changing "weekly" or "monthly" here alone would give that period daily dates.
constexpr RestorePeriod kPeriods[] = {
    {"daily", "Daily restore point", 7},
    {"weekly", "Weekly restore point", 4},
    {"monthly", "Monthly restore point", 3},
};
const QString kSnapshotFile = QStringLiteral("event-recovery.json");

// Qt numbers Monday as day 1, so a Wednesday (3) moves back two days and a Sunday (7) six, both to
// the same Monday. Folder names other than weekly and monthly get today itself.
QDate periodDate(const RestorePeriod& period, const QDate& today) {
  const QByteArray name(period.folder);
  if (name == "weekly") return today.addDays(1 - today.dayOfWeek());
  if (name == "monthly") return QDate(today.year(), today.month(), 1);
  return today;
}

// Empty bytes, JSON that is not an object and a failed validation all give false, which lets
// takeRestorePoint replace the point.
bool holdsValidSnapshot(const QString& file) {
  const QByteArray bytes = readRecoveryFile(file);
  if (bytes.isEmpty()) return false;
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  return document.isObject() && validateEventSnapshot(document.object());
}

// Links are filtered out because callers delete the listed entries recursively. Names starting
// with a dot appear only when QDir::Hidden is passed in `extra`.
QFileInfoList folders(const QString& parent, const QString& pattern, QDir::Filters extra, QDir::SortFlags sort) {
  return QDir(parent).entryInfoList({pattern}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | extra, sort);
}

// A staging folder made by mkdtemp, removed unless it was published.
class StagingFolder {
 public:
  explicit StagingFolder(const QString& parent) {
    // mkdtemp overwrites the X's in this buffer, so the real name is read back from it. On failure
    // path_ stays empty, which is how the caller notices.
    QByteArray pattern = QFile::encodeName(QDir(parent).filePath(QStringLiteral(".pending-XXXXXX")));
    if (::mkdtemp(pattern.data()) != nullptr) path_ = QFile::decodeName(pattern);
  }
  ~StagingFolder() {
    if (!path_.isEmpty()) QDir(path_).removeRecursively();
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const QString& path() const { return path_; }
  // Called once the folder has been renamed; with an empty path_ the destructor deletes nothing.
  void release() { path_.clear(); }

 private:
  QString path_;
};

bool verifyStaged(const QString& file, const QByteArray& bytes) {
  QFile staged(file);
  if (!staged.open(QIODevice::ReadOnly)) return false;
  // Asking for one byte more than expected exposes a file that is too long: for 100 expected
  // bytes, a 101-byte file returns 101 and the comparison fails.
  const QByteArray read = staged.read(bytes.size() + 1);
  return staged.error() == QFile::NoError && read == bytes;
}

void takeRestorePoint(const QString& pointsFolder, const RestorePeriod& period, const QByteArray& bytes,
                      const QDate& today, QSet<QString>* known) {
  const QString periodFolder = QDir(pointsFolder).filePath(QLatin1String(period.folder));
  const QString name = restorePointName(period, today);
  const QString target = QDir(periodFolder).filePath(name);
  const QString targetFile = QDir(target).filePath(kSnapshotFile);
  if (QFileInfo::exists(targetFile)) {
    if (known != nullptr && known->contains(targetFile)) return;
    if (holdsValidSnapshot(targetFile)) {
      if (known != nullptr) known->insert(targetFile);
      return;
    }
  }
  // Reached when the file is absent or does not validate. The entry goes first because the steps
  // below may return early, and only a published point may be in the set.
  if (known != nullptr) known->remove(targetFile);
  if (!QDir().mkpath(periodFolder)) return;
  // Must run before this call makes its own staging folder, whose name matches the same pattern.
  for (const QFileInfo& leftover : folders(periodFolder, QStringLiteral(".pending-*"), QDir::Hidden, QDir::Name))
    QDir(leftover.absoluteFilePath()).removeRecursively();

  // From here on, an early return removes the staged folder through the destructor.
  StagingFolder staging(periodFolder);
  if (staging.path().isEmpty()) return;
  const QString stagedFile = QDir(staging.path()).filePath(kSnapshotFile);
  if (!writeRecoveryFileAtomically(stagedFile, bytes)) return;
  if (!verifyStaged(stagedFile, bytes)) return;
  // An unreadable point of this period is taken again.
  if (QFileInfo::exists(target) && !QDir(target).removeRecursively()) return;
  // Both names share one parent folder, so the finished point appears in a single step and a
  // partly written one never carries its final name.
  if (std::rename(QFile::encodeName(staging.path()).constData(), QFile::encodeName(target).constData()) != 0) return;
  staging.release();
  syncFolder(periodFolder);
  if (known != nullptr) known->insert(targetFile);

  // ISO dates sort by name as they do by time, so the oldest points come first. With 9 daily
  // points and 7 kept, indexes 0 and 1 are removed; with 7 or fewer, none.
  const QFileInfoList points = folders(periodFolder, QStringLiteral("recovery-*"), {}, QDir::Name);
  bool removed = false;
  for (qsizetype i = 0; i + period.kept < points.size(); ++i) {
    if (!QDir(points.at(i).absoluteFilePath()).removeRecursively()) break;
    removed = true;
  }
  if (removed) syncFolder(periodFolder);
}

}  // namespace

const RestorePeriod* restorePeriods(int& count) {
  count = static_cast<int>(std::size(kPeriods));
  return kPeriods;
}

QString restorePointsFolder(const QString& recoveryFilePath) {
  return QDir(QFileInfo(recoveryFilePath).absolutePath()).filePath(QStringLiteral("restore-points"));
}

QString restorePointName(const RestorePeriod& period, const QDate& today) {
  return QStringLiteral("recovery-%1-%2")
      .arg(QLatin1String(period.folder), periodDate(period, today).toString(Qt::ISODate));
}

void writeRestorePoints(const QString& recoveryFilePath, const QByteArray& bytes, const QDate& today,
                        QSet<QString>* known) {
  const QString pointsFolder = restorePointsFolder(recoveryFilePath);
  for (const RestorePeriod& period : kPeriods) takeRestorePoint(pointsFolder, period, bytes, today, known);
}

void removeRestorePointStaging(const QString& recoveryFilePath) {
  const QString pointsFolder = restorePointsFolder(recoveryFilePath);
  for (const RestorePeriod& period : kPeriods) {
    const QString periodFolder = QDir(pointsFolder).filePath(QLatin1String(period.folder));
    bool removed = false;
    // The removal stands left of the ||, so it runs for each leftover even after an earlier one
    // succeeded.
    for (const QFileInfo& leftover : folders(periodFolder, QStringLiteral(".pending-*"), QDir::Hidden, QDir::Name))
      removed = QDir(leftover.absoluteFilePath()).removeRecursively() || removed;
    if (removed) syncFolder(periodFolder);
  }
}

qint64 folderFileBytes(const QString& folder) {
  qint64 total = 0;
  QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    total += it.fileInfo().size();
  }
  return total;
}

void pruneRecoveryArchives(const QString& archivesFolder, int maxCount, qint64 maxBytes) {
  // QDir::Time lists the newest first; reversing it puts the oldest at the front, where the loop
  // below removes.
  QFileInfoList archives =
      folders(archivesFolder, QStringLiteral("recovery-*"), {}, QDir::Time | QDir::Reversed);
  qint64 total = 0;
  // Runs parallel to `archives`; both must lose their first element together.
  QList<qint64> sizes;
  for (const QFileInfo& archive : archives) {
    sizes.append(folderFileBytes(archive.absoluteFilePath()));
    total += sizes.last();
  }
  bool removed = false;
  // With limits of 3 folders and 100 bytes, sizes 60, 30, 50 and 20 total 160: removing the 60
  // leaves three folders and 100 bytes, and the loop stops. A lone archive larger than maxBytes is
  // removed too.
  while (!archives.isEmpty() && (archives.size() > maxCount || total > maxBytes)) {
    if (!QDir(archives.first().absoluteFilePath()).removeRecursively()) break;
    removed = true;
    total = std::max<qint64>(0, total - sizes.first());
    archives.removeFirst();
    sizes.removeFirst();
  }
  if (removed) syncFolder(archivesFolder);
}

}  // namespace zarn::recovery
