/*
 * Sorts windows, files, song rows and history entries in place, and works out a new row order for
 * a queue selection without touching the queue. The comparisons for song rows and history entries
 * are functions of their own, which the sorts pass to std::sort, so each must stay a strict
 * ordering.
 */
#include "state/list_orderings.h"

#include <QCollator>
#include <QJsonValue>
#include <QLocale>
#include <QWindow>

#include <algorithm>
#include <numeric>

namespace zarn::qtquick {
namespace {

double playedAtOf(const QJsonObject& entry) {
  // A missing member, a null or a non-number reads as 0.
  return entry.value(QLatin1String("playedAt")).toDouble(0.0);
}

}  // namespace

void sortOperatorWindows(QList<QWindow*>& windows) {
  // The comparison reads titles through the pointers, so the list must hold no null window.
  std::stable_sort(windows.begin(), windows.end(), [](const QWindow* a, const QWindow* b) {
    return QString::localeAwareCompare(a->title(), b->title()) < 0;
  });
}

void sortTagEditorFiles(QFileInfoList& files) {
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(files.begin(), files.end(), [&collator](const QFileInfo& a, const QFileInfo& b) {
    return collator.compare(a.fileName(), b.fileName()) < 0;
  });
}

bool songListRowBefore(const SongListRow& a, const SongListRow& b) {
  if (const int artist = a.artist.compare(b.artist, Qt::CaseSensitive); artist != 0) return artist < 0;
  if (const int title = a.title.compare(b.title, Qt::CaseSensitive); title != 0) return title < 0;
  return a.path.compare(b.path, Qt::CaseSensitive) < 0;
}

void sortSongListRows(QList<SongListRow>& rows) { std::sort(rows.begin(), rows.end(), songListRowBefore); }

bool playedEarlier(const QJsonObject& a, const QJsonObject& b) {
  const double x = playedAtOf(a);
  const double y = playedAtOf(b);
  // Two entries without a positive time compare false both ways and count as equal; std::sort may
  // leave those in any order. Times 5 and 0 give true, 0 and 5 false.
  return x > 0 && (!(y > 0) || x < y);
}

void sortSessionHistoryEntries(QList<QJsonObject>& entries) {
  std::sort(entries.begin(), entries.end(), playedEarlier);
}

// Each result element is an old position. For entries 10, 11, 12, 13 with 11 and 13 selected,
// direction -2 gives 1, 3, 0, 2 and direction 2 gives 0, 2, 1, 3.
QList<int> gatherQueueSelection(const QList<int>& entryIds, const QSet<int>& selectedIds, int direction) {
  QList<int> positions(entryIds.size());
  std::iota(positions.begin(), positions.end(), 0);
  if (direction != -2 && direction != 2) return positions;
  const bool selectedFirst = direction == -2;
  std::stable_partition(positions.begin(), positions.end(), [&](int position) {
    return selectedIds.contains(entryIds.at(position)) == selectedFirst;
  });
  return positions;
}

}  // namespace zarn::qtquick
