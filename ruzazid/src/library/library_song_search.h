// The song search overlay's search: one synchronous core query of at most
// 250 rows, the rows kept for display, queueing and the result actions, and
// the display line of each row. GUI thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "library/song_search_filters.h"

struct zarn_core;

namespace zarn::qtquick {

struct LibrarySearchState {
  // Parallel, one element per result row.
  QStringList lines;
  QVariantList rows;  // {"id", "title", "artist", "provider"}, texts as the core gave them
  QList<int> songIds;
  QStringList titles;
  QStringList artists;
  QStringList paths;
  QStringList cdgPaths;

  void clear();
};

struct LibrarySearchResult {
  bool ok = false;
  QString message;
  int resultCount = 0;
  bool cacheHit = false;
  double elapsedMilliseconds = 0;
};

LibrarySearchResult runLibrarySearch(LibrarySearchState& state, zarn_core* core, const QString& query, int limit,
                                     const LibrarySearchRequest& request);

// "Artist - Title  [CODE]  [FORMAT]", each part only when it has a text.
QString songSearchDisplayLine(const QString& artist, const QString& title, const QString& format,
                              const QString& path, const QString& provider);

}  // namespace zarn::qtquick
