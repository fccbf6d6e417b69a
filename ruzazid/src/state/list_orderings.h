// The fixed orders of lists that the operator state hands to the interface
// or writes into files. Pure: no state, any thread.
#pragma once

#include <QFileInfoList>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

class QWindow;

namespace zarn::qtquick {

// One song of the song list export; artist and title already trimmed.
struct SongListRow {
  QString artist;
  QString title;
  QString path;
};

// By title through the locale-aware comparison; equal titles keep the
// platform's order.
void sortOperatorWindows(QList<QWindow*>& windows);

// By file name through a case-insensitive collator of the default locale.
void sortTagEditorFiles(QFileInfoList& files);

// Artist, then title, then path; case-sensitive code-unit order.
bool songListRowBefore(const SongListRow& a, const SongListRow& b);
void sortSongListRows(QList<SongListRow>& rows);

// Entries with a positive "playedAt" first, earliest first; the others
// (0, negative, missing, not a number) after them.
bool playedEarlier(const QJsonObject& a, const QJsonObject& b);
void sortSessionHistoryEntries(QList<QJsonObject>& entries);

// The queue positions 0..n-1 (entryIds[i] is the entry in row i) with the
// selected entries gathered in front (direction -2) or at the end
// (direction 2), each group in its old order. Other directions give the
// positions unchanged.
QList<int> gatherQueueSelection(const QList<int>& entryIds, const QSet<int>& selectedIds, int direction);

}  // namespace zarn::qtquick
