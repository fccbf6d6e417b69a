/*
 * Answers questions about the operator's media folders from plain lists and strings: what rows to
 * show, what warning to give, which folders to watch and where a restore may look. Nothing here
 * touches the disk; whether a folder is available is told by the caller. Counting and watching go
 * through the normalised form, while rows and restore candidates compare the texts as they come.
 */
#include "library/media_folder_sources.h"

#include <QDir>
#include <QSettings>
#include <QUrl>
#include <QVariantMap>

namespace zarn::qtquick {
namespace {

// Drops blanks and repeats while keeping the first position, which makes the order of calls the
// order of preference.
void appendMediaFolderCandidate(QStringList& candidates, const QString& text) {
  const QString path = localPathFromFolderText(text);
  if (!path.isEmpty() && !candidates.contains(path, Qt::CaseSensitive)) candidates.append(path);
}

}  // namespace

QString localPathFromFolderText(const QString& text) {
  const QString trimmed = text.trimmed();
  const QUrl url(trimmed, QUrl::TolerantMode);
  if (url.isValid() && url.isLocalFile()) return url.toLocalFile();
  return trimmed;
}

int countNormalizedMediaFolders(const QStringList& texts) {
  return static_cast<int>(normalizeMediaFolderPaths(texts).size());
}

QVariantList buildMediaFolderSourceRows(const QStringList& sources, const QStringList& active,
                                        const QString& mediaFolder) {
  QVariantList rows;
  rows.reserve(sources.size());
  for (qsizetype i = 0; i < sources.size(); ++i) {
    const QString& path = sources.at(i);
    // Takes the last non-empty segment: "/media/songs" gives "songs". "D:/" would give "D:", so a
    // path ending in a slash is shown whole instead.
    QString name = path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    // A root ("/", "D:/") has no folder name of its own.
    if (name.isEmpty() || path.endsWith(QLatin1Char('/'))) name = path;
    // The index is the position in sources, so it is valid only as long as that list is unchanged.
    rows.append(QVariantMap{{QStringLiteral("index"), static_cast<int>(i)},
                            {QStringLiteral("path"), path},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("active"), active.contains(path, Qt::CaseSensitive)},
                            {QStringLiteral("primary"), path == mediaFolder}});
  }
  return rows;
}

QString mediaFolderAttentionTextFor(const QString& folder, bool available) {
  if (folder.isEmpty()) return QStringLiteral("Choose a media folder in Settings > Media");
  if (available) return {};
  return QStringLiteral("Media folder unavailable - open Settings > Media");
}

// The active folders win whenever at least one survives normalising; the primary folder is only
// the fallback, trimmed but not cleaned. An unavailable location gives an empty list.
QStringList watchedMediaFolderPaths(const QString& folder, const QStringList& active, bool available) {
  if (!available) return {};
  const QStringList normalized = normalizeMediaFolderPaths(active);
  if (!normalized.isEmpty()) return normalized;
  const QString trimmed = folder.trimmed();
  return trimmed.isEmpty() ? QStringList() : QStringList{trimmed};
}

QStringList collectRestoreMediaFolderCandidates(const QString& eventFolder, const QString& currentFolder,
                                                const QSettings* first, const QSettings* second,
                                                const QSettings* third) {
  QStringList candidates;
  appendMediaFolderCandidate(candidates, eventFolder);
  appendMediaFolderCandidate(candidates, currentFolder);
  // Stores are searched in argument order and each store's keys in the listed order, so an earlier
  // store outranks a later one whatever key holds the value. Null stores are skipped.
  for (const QSettings* store : {first, second, third}) {
    if (store == nullptr) continue;
    for (const char* key : {"library/mediaFolder", "Zarn.mediaFolder.v1", "Vandrel.mediaFolder.v1"})
      appendMediaFolderCandidate(candidates, store->value(QLatin1String(key)).toString());
  }
  return candidates;
}

}  // namespace zarn::qtquick
