// The library window's page: which slice of the filtered library the core
// is asked for, the page kept inside its bounds, the rows the window reads,
// the range text. One synchronous core query per load; only one page (at
// most 1000 rows) is ever held. GUI thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

#include "library/song_search_filters.h"

struct zarn_core;

namespace zarn::qtquick {

inline constexpr int kLibraryQueryLength = 256;
inline constexpr int kFallbackLibraryPageSize = 250;

struct LibraryPageState {
  // Parallel, one element per row of the current page.
  QVariantList rows;
  QList<int> songIds;
  QStringList titles;
  QStringList artists;
  QStringList paths;
  QStringList cdgPaths;
  int total = 0;
  int page = 1;
  int pageSize = 100;
  QString query;

  void clearRows();
  // Trimmed, at most 256 UTF-16 units, never ending in half a surrogate
  // pair; with resetPage the page becomes 1.
  void setQuery(const QString& text, bool resetPage);
  void clampPage(int requested);
};

struct LibraryPageResult {
  bool ok = false;
  QString message;
  QString error;
  int rowCount = 0;
  int page = 1;
  double elapsedMilliseconds = 0;
};

// The preflight text of a song (id, CDG path) for the row's "preflight".
using PreflightTextProvider = std::function<QString(int songId, const QString& cdgPath)>;

LibraryPageResult queryLibraryPage(LibraryPageState& state, zarn_core* core, const LibrarySearchRequest& request,
                                   const PreflightTextProvider& preflightText);

QString cutLibraryQuery(const QString& text);
int libraryPageCount(int total, int pageSize);
// One of the size options, else the fallback.
int acceptedLibraryPageSize(int requested);
QStringList libraryPageSizeOptions();
QString libraryRangeText(int total, int page, int pageSize, int rowsHeld);

}  // namespace zarn::qtquick
