// The operator state's library window page, overlay song search and their
// shared filters; each query is one synchronous core call on this thread.
#include "library/library_result_rows.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

namespace {

// Guards the row accessors against a row of -1 and against one past the end: with 20 rows, 19
// passes and 20 does not.
template <typename List>
bool holdsRow(const List& list, int row) {
  return row >= 0 && row < list.size();
}

}  // namespace

// ---- Properties ----

QVariantList ZarnQtQuickOperatorState::libraryRows() const { return libraryPageState_.rows; }
int ZarnQtQuickOperatorState::libraryTotal() const { return libraryPageState_.total; }
int ZarnQtQuickOperatorState::libraryPage() const { return libraryPageState_.page; }
int ZarnQtQuickOperatorState::libraryPageCount() const {
  // The namespace is spelled out because inside a member function the plain name would find the
  // member of the same name first. The same holds for the page size options and range text.
  return zarn::qtquick::libraryPageCount(libraryPageState_.total, libraryPageState_.pageSize);
}
int ZarnQtQuickOperatorState::libraryPageSize() const { return libraryPageState_.pageSize; }
QStringList ZarnQtQuickOperatorState::libraryPageSizeOptions() const {
  // Built on the first call and kept; later calls return a cheap implicitly shared copy.
  static const QStringList options = zarn::qtquick::libraryPageSizeOptions();
  return options;
}
QString ZarnQtQuickOperatorState::libraryRangeText() const {
  // The real row count is passed because the last page can be short: 45 songs at 20 a page leave 5
  // rows on page 3.
  return zarn::qtquick::libraryRangeText(libraryPageState_.total, libraryPageState_.page, libraryPageState_.pageSize,
                                         static_cast<int>(libraryPageState_.rows.size()));
}
QStringList ZarnQtQuickOperatorState::searchResults() const { return librarySearchState_.lines; }
QString ZarnQtQuickOperatorState::songSearchFieldFilter() const { return songSearchFieldLabel(songSearchFilters_.field); }
QString ZarnQtQuickOperatorState::songSearchWordFilter() const { return songSearchWordLabel(songSearchFilters_.word); }
QString ZarnQtQuickOperatorState::songSearchRecentFilter() const {
  return songSearchRecentLabel(songSearchFilters_.recent);
}
QString ZarnQtQuickOperatorState::songSearchVenueFilter() const { return songSearchVenueLabel(songSearchFilters_.venue); }

// ---- Library window ----

void ZarnQtQuickOperatorState::showLibraryDialog() {
  libraryDialogVisible_ = true;
  status_ = QStringLiteral("Library visible");
  // With a core present, the load replaces the status above with the query's message and emits
  // changed(), so there is no emit here.
  loadLibraryPage();
}

void ZarnQtQuickOperatorState::hideLibraryDialog() {
  // This flag also steers rerunLibraryQueries(): once it is false, filter changes refresh the
  // overlay search instead.
  libraryDialogVisible_ = false;
  status_ = QStringLiteral("Library hidden");
  emit changed();
}

void ZarnQtQuickOperatorState::searchLibraryPage(const QString& query, bool resetPage) {
  // The query and page live in libraryPageState_, and loadLibraryPage() takes no arguments, so the
  // state has to be set before the load.
  setPageQuery(query, resetPage);
  loadLibraryPage();
}

void ZarnQtQuickOperatorState::goToLibraryPage(int page) {
  clampLibraryPage(page);
  loadLibraryPage();
}

void ZarnQtQuickOperatorState::setLibraryPageSize(int value) {
  const int size = acceptedLibraryPageSize(value);
  // Compares the accepted size, not the raw value, so a request that resolves to the current size
  // costs no query.
  if (size == libraryPageState_.pageSize) return;
  libraryPageState_.pageSize = size;
  // The old page number means other rows at a new size: page 5 starts at row 81 with 20 a page but
  // at row 401 with 100.
  libraryPageState_.page = 1;
  loadLibraryPage();
}

void ZarnQtQuickOperatorState::setPageQuery(const QString& query, bool resetPage) {
  libraryPageState_.setQuery(query, resetPage);
}

void ZarnQtQuickOperatorState::clampLibraryPage(int page) { libraryPageState_.clampPage(page); }

void ZarnQtQuickOperatorState::loadLibraryPage() {
  if (core() == nullptr) return;
  LibrarySearchRequest request = songSearchFilters_.request();
  // The provider is set on the request explicitly, here and in searchLibrary(), so both queries
  // follow the same choice.
  request.provider = songSearchFilters_.provider;
  const LibraryPageResult result =
      queryLibraryPage(libraryPageState_, core(), request,
                       [this](int songId, const QString& cdgPath) { return mediaPreflightRowState(songId, cdgPath); });
  // Failures show their message and emit changed() too; only a successful query leaves a
  // performance sample.
  status_ = result.message;
  if (result.ok) {
    recordPerformanceSample(QStringLiteral("Library.PageQuery"), result.elapsedMilliseconds,
                            QStringLiteral("%1 rows, page %2").arg(result.rowCount).arg(result.page));
  }
  emit changed();
}

// ---- Overlay search and filters ----

void ZarnQtQuickOperatorState::searchLibrary(const QString& query) {
  if (core() == nullptr) return;
  LibrarySearchRequest request = songSearchFilters_.request();
  request.provider = songSearchFilters_.provider;
  // Unlike the library page, the query text is passed in on each call, and the result is capped at
  // a row limit instead of being paged. The sample's text records cache hits, as their times are
  // not comparable with real queries.
  const LibrarySearchResult result =
      runLibrarySearch(librarySearchState_, core(), query, maximumVisibleSongSearchRows_, request);
  status_ = result.message;
  if (result.ok) {
    recordPerformanceSample(
        QStringLiteral("Library.OverlaySearch"), result.elapsedMilliseconds,
        QStringLiteral("%1 results, cache %2")
            .arg(result.resultCount)
            .arg(result.cacheHit ? QStringLiteral("hit") : QStringLiteral("miss")));
  }
  emit changed();
}

// Refreshes only the view in use; the other keeps rows from the old filters until its own next
// query. The library page goes back to the start because a changed filter can leave fewer pages
// than the one being shown.
void ZarnQtQuickOperatorState::rerunLibraryQueries(const QString& query) {
  if (libraryDialogVisible_) {
    searchLibraryPage(query, true);
  } else {
    searchLibrary(query);
  }
}

void ZarnQtQuickOperatorState::cycleSongSearchFieldFilter(const QString& query) {
  songSearchFilters_.cycleField();
  rerunLibraryQueries(query);
}

void ZarnQtQuickOperatorState::cycleSongSearchWordFilter(const QString& query) {
  songSearchFilters_.cycleWord();
  rerunLibraryQueries(query);
}

void ZarnQtQuickOperatorState::cycleSongSearchRecentFilter(const QString& query) {
  songSearchFilters_.cycleRecent();
  rerunLibraryQueries(query);
}

void ZarnQtQuickOperatorState::cycleSongSearchVenueFilter(const QString& query) {
  songSearchFilters_.cycleVenue();
  rerunLibraryQueries(query);
}

void ZarnQtQuickOperatorState::setSongSearchFilter(int family, int value, const QString& query) {
  // A rejected or unchanged setting, reported as false, runs no query, whereas the cycle methods
  // query every time.
  if (!songSearchFilters_.set(family, value)) return;
  rerunLibraryQueries(query);
}

void ZarnQtQuickOperatorState::setSongSearchProviderFilter(const QString& code, const QString& query) {
  const std::optional<QString> normalized = normalizedProviderFilter(code);
  // No value means the code was not accepted and the old filter stays. That test must come first,
  // as the comparison dereferences the optional.
  if (!normalized || *normalized == songSearchFilters_.provider) return;
  songSearchFilters_.provider = *normalized;
  rerunLibraryQueries(query);
}

// ---- Row accessors ----

int ZarnQtQuickOperatorState::librarySongIdAt(int row) const {
  // 0 stands for no song when the row is out of range.
  return holdsRow(libraryPageState_.songIds, row) ? libraryPageState_.songIds.at(row) : 0;
}

QString ZarnQtQuickOperatorState::libraryResultText(int row) const {
  // Only the titles are bounds-checked, so titles and artists must stay the same length: at()
  // requires a valid index.
  if (!holdsRow(libraryPageState_.titles, row)) return {};
  return resultCopyText(libraryPageState_.titles.at(row), libraryPageState_.artists.at(row));
}

QString ZarnQtQuickOperatorState::libraryResultPath(int row) const {
  return holdsRow(libraryPageState_.paths, row) ? libraryPageState_.paths.at(row) : QString();
}

QString ZarnQtQuickOperatorState::libraryResultLocation(int row) const {
  // An invalid row arrives here as an empty path.
  return resultLocation(libraryResultPath(row));
}

QList<int> ZarnQtQuickOperatorState::selectedLibrarySongIds(const QVariantList& rows) const {
  // The rows are positions on the page now loaded, so a selection has to be turned into song ids
  // before another page or query replaces the list.
  return selectedRowSongIds(rows, libraryPageState_.songIds);
}

int ZarnQtQuickOperatorState::searchSongIdAt(int row) const {
  return holdsRow(librarySearchState_.songIds, row) ? librarySearchState_.songIds.at(row) : 0;
}

QString ZarnQtQuickOperatorState::searchResultText(int row) const {
  if (!holdsRow(librarySearchState_.titles, row)) return {};
  return resultCopyText(librarySearchState_.titles.at(row), librarySearchState_.artists.at(row));
}

QString ZarnQtQuickOperatorState::searchResultPath(int row) const {
  return holdsRow(librarySearchState_.paths, row) ? librarySearchState_.paths.at(row) : QString();
}

QString ZarnQtQuickOperatorState::searchResultLocation(int row) const { return resultLocation(searchResultPath(row)); }

QList<int> ZarnQtQuickOperatorState::selectedSearchSongIds(const QVariantList& rows) const {
  // Overlay rows index their own list: row 3 here and row 3 of the library page can be different
  // songs, so the two selection methods are not interchangeable.
  return selectedRowSongIds(rows, librarySearchState_.songIds);
}

}  // namespace zarn::qtquick
