/*
 * Puts the library part of ZarnQtQuickOperatorState behind one object for library views. Getters
 * read state_ afresh on every call and keep no copy here, apart from providerOptions, which uses a
 * shared fixed list; actions pass their arguments on in one call. Results come back the other way:
 * the state emits changed, this object emits its own changed, and listeners read the getters
 * again. state_ is dereferenced without a test, so it must be non-null and outlive the calls made
 * here.
 */
#include "library/zarn_library_controller.h"

#include "library/song_search_filters.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

ZarnLibraryController::ZarnLibraryController(ZarnQtQuickOperatorState* state, QObject* parent)
    : QObject(parent), state_(state) {
  connect(state_, &ZarnQtQuickOperatorState::changed, this, &ZarnLibraryController::changed);
}

ZarnLibraryController::~ZarnLibraryController() = default;

bool ZarnLibraryController::dialogVisible() const { return state_->libraryDialogVisible(); }
QString ZarnLibraryController::mediaFolder() const { return state_->mediaFolder(); }
QVariantList ZarnLibraryController::mediaFolderSources() const { return state_->mediaFolderSources(); }
int ZarnLibraryController::activeMediaFolderSourceCount() const { return state_->activeMediaFolderSourceCount(); }
bool ZarnLibraryController::indexing() const { return state_->mediaIndexing(); }
// Acknowledged and requested are separate fields: between the two, indexPauseRequested() can be
// true while this is still false.
bool ZarnLibraryController::indexPaused() const { return state_->indexPauseAcknowledged_; }
bool ZarnLibraryController::indexPauseRequested() const { return state_->indexPauseRequested_; }
quint64 ZarnLibraryController::indexProgressProcessed() const { return state_->mediaIndexProgressProcessed(); }
quint64 ZarnLibraryController::indexProgressTotal() const { return state_->mediaIndexProgressTotal(); }
QString ZarnLibraryController::indexProgressText() const { return state_->mediaIndexProgressText(); }
bool ZarnLibraryController::preflightInProgress() const { return state_->mediaPreflightInProgress(); }
QString ZarnLibraryController::preflightSummary() const { return state_->mediaPreflightSummary(); }
int ZarnLibraryController::preflightIssueCount() const { return state_->mediaPreflightIssueCount(); }
QVariantList ZarnLibraryController::preflightIssueRows() const { return state_->mediaPreflightIssueRows(); }
bool ZarnLibraryController::preflightIssuesVisible() const { return state_->mediaPreflightIssuesVisible(); }
int ZarnLibraryController::songCount() const { return state_->songCount(); }
// rows() and searchRows() come from different places in the state, libraryRows() and
// librarySearchState_.rows, so an index into one list need not fit the other.
QVariantList ZarnLibraryController::rows() const { return state_->libraryRows(); }
int ZarnLibraryController::total() const { return state_->libraryTotal(); }
int ZarnLibraryController::page() const { return state_->libraryPage(); }
int ZarnLibraryController::pageCount() const { return state_->libraryPageCount(); }
int ZarnLibraryController::pageSize() const { return state_->libraryPageSize(); }
QStringList ZarnLibraryController::pageSizeOptions() const { return state_->libraryPageSizeOptions(); }
QString ZarnLibraryController::rangeText() const { return state_->libraryRangeText(); }
QVariantList ZarnLibraryController::searchRows() const { return state_->librarySearchState_.rows; }
QStringList ZarnLibraryController::searchResults() const { return state_->searchResults(); }
// The stored code, not a label: empty for all providers, ? for songs without a code.
QString ZarnLibraryController::providerFilter() const { return state_->songSearchFilters_.provider; }
// Taken from the list that is built once, so it does not depend on state_ and stays the same
// through changed.
QVariantList ZarnLibraryController::providerOptions() const { return providerFilterOptions(); }
QString ZarnLibraryController::fieldFilter() const { return state_->songSearchFieldFilter(); }
QString ZarnLibraryController::wordFilter() const { return state_->songSearchWordFilter(); }
QString ZarnLibraryController::recentFilter() const { return state_->songSearchRecentFilter(); }
QString ZarnLibraryController::venueFilter() const { return state_->songSearchVenueFilter(); }
int ZarnLibraryController::searchDebounceMilliseconds() const { return state_->operatorSearchDebounceMilliseconds(); }
QString ZarnLibraryController::commandLabelMode() const { return state_->libraryCommandLabelMode(); }
void ZarnLibraryController::setCommandLabelMode(const QString& mode) { state_->setLibraryCommandLabelMode(mode); }

// Flips the request, not the acknowledgement: a second call before the indexer has answered asks
// for false and so takes the pause back.
void ZarnLibraryController::toggleIndexPause() { state_->setMediaIndexPaused(!state_->indexPauseRequested_); }
// The family follows SongSearchFilterFamily: 0 field, 1 word, 2 recent, 3 venue, so family 0 with
// value 2 means the artist field. Nothing is range-checked here; SongSearchFilters::set is where
// values outside the ranges are refused.
void ZarnLibraryController::setSearchFilter(int family, int value, const QString& query) {
  state_->setSongSearchFilter(family, value, query);
}
void ZarnLibraryController::setProviderFilter(const QString& code, const QString& query) {
  state_->setSongSearchProviderFilter(code, query);
}
void ZarnLibraryController::showDialog() { state_->showLibraryDialog(); }
void ZarnLibraryController::hideDialog() { state_->hideLibraryDialog(); }
void ZarnLibraryController::setPageSize(int value) { state_->setLibraryPageSize(value); }
void ZarnLibraryController::search(const QString& query) { state_->searchLibrary(query); }
// Unlike search, this entry lets the caller choose with resetPage, while goToPage takes a page
// number and no query.
void ZarnLibraryController::searchPage(const QString& query, bool resetPage) {
  state_->searchLibraryPage(query, resetPage);
}
void ZarnLibraryController::goToPage(int page) { state_->goToLibraryPage(page); }
// In SongSearchFilters the field steps 0, 1, 2 and back to 0, while word, recent and venue switch
// between 0 and 1.
void ZarnLibraryController::cycleFieldFilter(const QString& query) { state_->cycleSongSearchFieldFilter(query); }
void ZarnLibraryController::cycleWordFilter(const QString& query) { state_->cycleSongSearchWordFilter(query); }
void ZarnLibraryController::cycleRecentFilter(const QString& query) { state_->cycleSongSearchRecentFilter(query); }
void ZarnLibraryController::cycleVenueFilter(const QString& query) { state_->cycleSongSearchVenueFilter(query); }
void ZarnLibraryController::queueResult(int resultIndex, int singerIndex) {
  state_->queueLibraryResult(resultIndex, singerIndex);
}
// The indexes travel as variants, the form in which a QML array reaches C++, and are neither
// converted nor checked here.
void ZarnLibraryController::queueResults(const QVariantList& resultIndexes, int singerIndex) {
  state_->queueLibraryResults(resultIndexes, singerIndex);
}
// Takes the same arguments as queueResults but calls queueSearchResults; swapping the two would
// send the indexes to the other queue method of the state.
void ZarnLibraryController::queueSearchResults(const QVariantList& resultIndexes, int singerIndex) {
  state_->queueSearchResults(resultIndexes, singerIndex);
}
void ZarnLibraryController::playResultNow(int resultIndex, int singerIndex) {
  state_->playLibraryResultNow(resultIndex, singerIndex);
}
void ZarnLibraryController::copyResultText(int resultIndex) { state_->copyLibraryResultText(resultIndex); }
void ZarnLibraryController::copyResultPath(int resultIndex) { state_->copyLibraryResultPath(resultIndex); }
void ZarnLibraryController::revealResult(int resultIndex) { state_->revealLibraryResult(resultIndex); }
void ZarnLibraryController::addMediaFolderSource(const QString& folderPath) {
  state_->addMediaFolderSource(folderPath);
}
void ZarnLibraryController::removeMediaFolderSource(int index) { state_->removeMediaFolderSource(index); }
void ZarnLibraryController::setMediaFolderSourceActive(int index, bool active) {
  state_->setMediaFolderSourceActive(index, active);
}
void ZarnLibraryController::rebuildActiveMediaFolders(bool fullRefresh) {
  state_->rebuildActiveMediaFolders(fullRefresh);
}
void ZarnLibraryController::exportText(const QString& path) { state_->exportLibraryText(path); }
void ZarnLibraryController::exportCsv(const QString& path) { state_->exportLibraryCsv(path); }
// Both flags are bool and sit side by side, so a swapped call still compiles: twoColumns comes
// first, then landscape.
void ZarnLibraryController::exportPdf(const QString& path, bool twoColumns, bool landscape) {
  state_->exportLibraryPdf(path, twoColumns, landscape);
}
// Returns nothing: progress and findings are read through preflightInProgress(),
// preflightSummary() and the issue getters.
void ZarnLibraryController::runPreflight() { state_->runMediaPreflight(); }
void ZarnLibraryController::showPreflightIssues() { state_->showMediaPreflightIssues(); }
void ZarnLibraryController::hidePreflightIssues() { state_->hideMediaPreflightIssues(); }
void ZarnLibraryController::revealPreflightIssue(int index) { state_->revealMediaPreflightIssue(index); }

}  // namespace zarn::qtquick
