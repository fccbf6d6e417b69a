/*
 * Lists saved session folders as display rows, with a parallel list of their paths.
 * buildSessionRecordCatalog scans the session history, then the archives, then the restore points
 * of each period, all into one catalog; a folder name already listed is skipped, so the earlier
 * source wins. Each remaining folder goes through sessionRecord, which validates its snapshot and
 * fills a map with counts, a preview and search text. A history or archive folder whose snapshot
 * fails still gets a row marked invalid, while such a restore point is left out.
 */
#include "recovery/session_record_catalog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>

#include "recovery/event_recovery_document.h"
#include "recovery/event_recovery_paths.h"
#include "recovery/recovery_files.h"
#include "recovery/restore_points.h"

namespace zarn::recovery {
namespace {

const QString kSnapshotFile = QStringLiteral("event-recovery.json");
// Session history folders are filed by year and month; a deeper tree is
// not ours.
constexpr int kHistoryDepth = 16;

// The sort is stable, so folders with equal times keep the order in which they were collected.
QFileInfoList newestFirst(QFileInfoList folders) {
  std::stable_sort(folders.begin(), folders.end(), [](const QFileInfo& a, const QFileInfo& b) {
    return a.lastModified() > b.lastModified();
  });
  return folders;
}

// isFile follows links, so a linked snapshot has to be ruled out separately.
bool holdsSnapshot(const QString& folder) {
  const QFileInfo file(QDir(folder).filePath(kSnapshotFile));
  return file.isFile() && !file.isSymLink();
}

// Depth starts at 0 for the root, so folders up to 17 levels below it are examined. A folder that
// holds a snapshot is recorded and still searched for others inside it.
void collectHistoryFolders(const QString& folder, int depth, QFileInfoList& found) {
  if (depth > kHistoryDepth) return;
  const QFileInfoList children =
      QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
  for (const QFileInfo& child : children) {
    if (holdsSnapshot(child.absoluteFilePath())) found.append(child);
    collectHistoryFolders(child.absoluteFilePath(), depth + 1, found);
  }
}

QString text(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }

void appendEntryTexts(QStringList& words, const QJsonObject& entry) {
  words << text(entry, "singer") << text(entry, "title") << text(entry, "artist");
}

// The record of one folder, or an empty map for a restore point that does
// not count.
QVariantMap sessionRecord(const QFileInfo& folder, const QString& source, const QString& restorePointLabel) {
  const QDateTime modified = folder.lastModified();
  // Starts out as the row for a snapshot that cannot be opened; the keys are overwritten only once
  // validation has passed. The dates come from the folder's modification time, and the C locale
  // keeps their format independent of the user's language.
  QVariantMap record{{QStringLiteral("name"), folder.fileName()},
                     {QStringLiteral("date"), QLocale::c().toString(modified, QStringLiteral("yyyy-MM-dd h:mm AP"))},
                     {QStringLiteral("sessionDate"), modified.date().toString(Qt::ISODate)},
                     {QStringLiteral("snapshotAt"), modified.toString(Qt::ISODateWithMs)},
                     {QStringLiteral("source"), source},
                     {QStringLiteral("coverage"), QStringLiteral("Snapshot-only")},
                     {QStringLiteral("valid"), false},
                     {QStringLiteral("singers"), 0},
                     {QStringLiteral("queue"), 0},
                     {QStringLiteral("history"), 0},
                     {QStringLiteral("hasCurrent"), false},
                     {QStringLiteral("preview"), QStringLiteral("Could not open this session record")}};
  const bool restorePoint = !restorePointLabel.isEmpty();
  const QFileInfo file(QDir(folder.absoluteFilePath()).filePath(kSnapshotFile));
  // The size is checked before reading, so an oversized file is never loaded or parsed here. For a
  // restore point the empty map tells scanSessionRecordFolders to skip the folder.
  if (!file.isFile() || !file.isReadable() || file.size() > kMaxEventSnapshotBytes) {
    return restorePoint ? QVariantMap() : record;
  }
  const QJsonDocument parsed = QJsonDocument::fromJson(readRecoveryFile(file.absoluteFilePath()));
  // Outside restore points, the row keeps its zero counts and valid = false, and only the preview
  // changes.
  if (!parsed.isObject() || !validateEventSnapshot(parsed.object())) {
    if (restorePoint) return {};
    record.insert(QStringLiteral("preview"), QStringLiteral("This session record did not validate"));
    return record;
  }
  const QJsonObject snapshot = parsed.object();
  const QJsonArray singers = snapshot.value(QStringLiteral("singers")).toArray();
  const QJsonArray queue = snapshot.value(QStringLiteral("queue")).toArray();
  const QJsonArray history = snapshot.value(QStringLiteral("history")).toArray();
  const QJsonObject current = snapshot.value(QStringLiteral("current")).toObject();
  const QString profileId = text(snapshot, "profileId");
  const QString profileName = text(snapshot, "profileName");
  QString displayName = text(snapshot, "sessionName");
  record.insert(QStringLiteral("valid"), true);
  record.insert(QStringLiteral("startedAt"), text(snapshot, "sessionStartedAt"));
  // A snapshot without a profile gets the id "default" and the name "Default", so a valid row has
  // neither field empty.
  record.insert(QStringLiteral("profileId"), profileId.isEmpty() ? QStringLiteral("default") : profileId);
  record.insert(QStringLiteral("profileName"), profileName.isEmpty() ? QStringLiteral("Default") : profileName);
  record.insert(QStringLiteral("singers"), static_cast<int>(singers.size()));
  record.insert(QStringLiteral("queue"), static_cast<int>(queue.size()));
  record.insert(QStringLiteral("history"), static_cast<int>(history.size()));
  record.insert(QStringLiteral("hasCurrent"), !current.isEmpty());

  QStringList names;
  QStringList words;
  // Uses the name as saved, so the substituted "Default" does not enter the search text.
  if (!profileName.isEmpty()) words << profileName;
  for (const QJsonValue& singer : singers) {
    const QString name = text(singer.toObject(), "name");
    // The preview stops at three names while the search text takes them all: singers A, B, C and D
    // show as "A, B, C", yet D can still be found.
    if (names.size() < 3) names << name;
    words << name;
  }
  record.insert(QStringLiteral("preview"),
                singers.isEmpty() ? QStringLiteral("No singer names recorded") : names.join(QStringLiteral(", ")));
  for (const QJsonValue& entry : queue) appendEntryTexts(words, entry.toObject());
  for (const QJsonValue& entry : history) appendEntryTexts(words, entry.toObject());
  // Without a current performance this adds three empty texts, which put nothing but spaces into
  // the joined string.
  appendEntryTexts(words, current);
  record.insert(QStringLiteral("searchIndex"), words.join(QLatin1Char(' ')));

  if (restorePoint) {
    record.insert(QStringLiteral("source"), restorePointLabel);
    record.insert(QStringLiteral("restorePoint"), true);
    // A session named "Friday" in a daily point becomes "Friday (Daily restore point)"; an unnamed
    // one shows the label alone.
    displayName = displayName.isEmpty() ? restorePointLabel
                                        : QStringLiteral("%1 (%2)").arg(displayName, restorePointLabel);
  }
  // Stays empty for an unnamed session that is not a restore point. Rows that did not validate
  // have no such key.
  record.insert(QStringLiteral("displayName"), displayName);
  return record;
}

}  // namespace

void scanSessionRecordFolders(SessionRecordCatalog& catalog, const QString& folder, bool sessionHistory,
                              const QString& restorePointLabel) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
  QFileInfoList folders;
  // History is searched as a tree for folders that contain a snapshot, whatever their name. The
  // other sources take just the direct "recovery-*" children without looking inside, so one
  // lacking a snapshot reaches sessionRecord too.
  if (sessionHistory) {
    collectHistoryFolders(folder, 0, folders);
  } else {
    folders = QDir(folder).entryInfoList({QStringLiteral("recovery-*")},
                                         QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
  }
  const QString source = !restorePointLabel.isEmpty() ? restorePointLabel
                         : sessionHistory             ? QStringLiteral("Session History")
                                                      : QStringLiteral("Legacy recovery archive");
  // Newest first matters beyond display order: if two folders in this scan share a name, the newer
  // one is tried first.
  for (const QFileInfo& entry : newestFirst(folders)) {
    const QString name = entry.fileName();
    if (catalog.names.contains(name)) continue;
    QVariantMap record = sessionRecord(entry, source, restorePointLabel);
    if (record.isEmpty()) continue;
    // The name is taken only after a record was accepted, so a skipped restore point does not
    // block a later folder of the same name.
    catalog.names.insert(name);
    // Row and path are appended together, so the same index refers to the same folder in both
    // lists.
    catalog.rows.append(std::move(record));
    catalog.paths.append(entry.absoluteFilePath());
  }
}

SessionRecordCatalog buildSessionRecordCatalog(const QString& sessionHistoryFolder, const QString& archivesFolder,
                                               const QString& recoveryFile) {
  SessionRecordCatalog catalog;
  scanSessionRecordFolders(catalog, sessionHistoryFolder, true, {});
  scanSessionRecordFolders(catalog, archivesFolder, false, {});
  // The restore points' location is derived from the recovery file's path, so without that path
  // they are not scanned.
  if (!recoveryFile.isEmpty()) {
    const QDir points(restorePointsFolder(recoveryFile));
    int count = 0;
    const RestorePeriod* periods = restorePeriods(count);
    // Point names include their period, so a daily and a monthly point of the same date do not
    // collide in the catalog's name check.
    for (int n = 0; n < count; ++n) {
      scanSessionRecordFolders(catalog, points.filePath(QLatin1String(periods[n].folder)), false,
                               QString::fromLatin1(periods[n].label));
    }
  }
  return catalog;
}

// Builds the catalog afresh on each call; a chosen row is matched to its folder by taking the same
// index in "paths".
QVariantMap listRecoveryArchives(const EventRecoveryPaths& paths) {
  const SessionRecordCatalog catalog =
      buildSessionRecordCatalog(paths.sessionHistoryFolder, paths.archivesFolder, paths.mainFile);
  return {{QStringLiteral("rows"), catalog.rows}, {QStringLiteral("paths"), catalog.paths}};
}

}  // namespace zarn::recovery
