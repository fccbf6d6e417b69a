/*
 * Derives texts, disk locations and song ids from single result rows. The file name helper also
 * feeds the format label, and nothing is kept between calls.
 */
#include "library/library_result_rows.h"

#include <QFileInfo>

#include <algorithm>

namespace zarn::qtquick {

QString resultCopyText(const QString& title, const QString& artist) {
  const QString shownTitle = title.isEmpty() ? QStringLiteral("Untitled") : title;
  if (artist.isEmpty()) return shownTitle;
  return artist + QStringLiteral(" - ") + shownTitle;
}

QString resultFileName(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

QString resultFormatLabel(const QString& format, const QString& path) {
  const QString trimmed = format.trimmed();
  if (!trimmed.isEmpty()) return trimmed.toUpper();
  // The dot is sought in the file name only, so "/a.b/song" gives no label instead of "B/SONG".
  const QString name = resultFileName(path);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

QString resultLocation(const QString& path) {
  if (path.isEmpty()) return {};
  const QFileInfo info(path);
  return info.exists() ? info.absoluteFilePath() : info.absolutePath();
}

QString resultFolder(const QString& path) {
  if (path.isEmpty()) return {};
  return QFileInfo(path).absolutePath();
}

QList<int> selectedRowSongIds(const QVariantList& rowIndexes, const QList<int>& songIds) {
  QList<int> rows;
  rows.reserve(rowIndexes.size());
  for (const QVariant& value : rowIndexes) {
    bool ok = false;
    const int row = value.toInt(&ok);
    if (ok && row >= 0 && row < songIds.size()) rows.append(row);
  }
  // std::unique drops only neighbouring repeats, so the sort must come first. With five songs,
  // indexes 3, 1, 3, 9 lose the 9 to the range check and end as rows 1, 3.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QList<int> ids;
  ids.reserve(rows.size());
  for (int row : rows) ids.append(songIds.at(row));
  return ids;
}

}  // namespace zarn::qtquick
