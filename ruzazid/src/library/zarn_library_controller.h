// The library window's and the song search's view of the operator state
// (`operatorState.library`): short, library-shaped names over operator-state
// members. It keeps no library data: every property reads the operator
// state and every invokable calls it with the same arguments. Its only own
// value is the index rebuild's progress percentage. GUI thread.
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>

namespace zarn::qtquick {

// A forward declaration is enough because the header only passes and stores a pointer to this
// class. Code that calls the operator state through the pointer has to include its full
// definition.
class ZarnQtQuickOperatorState;

// The properties share one argument-free NOTIFY signal, apart from the two marked CONSTANT. One
// emission makes QML read every bound notifying property again, so a group of state changes needs
// a single emission, made after the last of them. A binding read before the state has settled
// keeps the old value until the next emission.
class ZarnLibraryController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool dialogVisible READ dialogVisible NOTIFY changed)
  Q_PROPERTY(QString mediaFolder READ mediaFolder NOTIFY changed)
  Q_PROPERTY(QVariantList mediaFolderSources READ mediaFolderSources NOTIFY changed)
  Q_PROPERTY(int activeMediaFolderSourceCount READ activeMediaFolderSourceCount NOTIFY changed)
  Q_PROPERTY(int indexProgressPercent READ indexProgressPercent NOTIFY changed)
  Q_PROPERTY(bool indexing READ indexing NOTIFY changed)
  Q_PROPERTY(bool indexPaused READ indexPaused NOTIFY changed)
  Q_PROPERTY(bool indexPauseRequested READ indexPauseRequested NOTIFY changed)
  Q_PROPERTY(quint64 indexProgressProcessed READ indexProgressProcessed NOTIFY changed)
  Q_PROPERTY(quint64 indexProgressTotal READ indexProgressTotal NOTIFY changed)
  Q_PROPERTY(QString indexProgressText READ indexProgressText NOTIFY changed)
  Q_PROPERTY(bool preflightInProgress READ preflightInProgress NOTIFY changed)
  Q_PROPERTY(QString preflightSummary READ preflightSummary NOTIFY changed)
  Q_PROPERTY(int preflightIssueCount READ preflightIssueCount NOTIFY changed)
  Q_PROPERTY(QVariantList preflightIssueRows READ preflightIssueRows NOTIFY changed)
  Q_PROPERTY(bool preflightIssuesVisible READ preflightIssuesVisible NOTIFY changed)
  Q_PROPERTY(int songCount READ songCount NOTIFY changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(int total READ total NOTIFY changed)
  Q_PROPERTY(int page READ page NOTIFY changed)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
  Q_PROPERTY(int pageSize READ pageSize WRITE setPageSize NOTIFY changed)
  Q_PROPERTY(QStringList pageSizeOptions READ pageSizeOptions NOTIFY changed)
  Q_PROPERTY(QString rangeText READ rangeText NOTIFY changed)
  Q_PROPERTY(QVariantList searchRows READ searchRows NOTIFY changed)
  Q_PROPERTY(QStringList searchResults READ searchResults NOTIFY changed)
  Q_PROPERTY(QString providerFilter READ providerFilter NOTIFY changed)
  Q_PROPERTY(QVariantList providerOptions READ providerOptions CONSTANT)
  Q_PROPERTY(QString fieldFilter READ fieldFilter NOTIFY changed)
  Q_PROPERTY(QString wordFilter READ wordFilter NOTIFY changed)
  Q_PROPERTY(QString recentFilter READ recentFilter NOTIFY changed)
  Q_PROPERTY(QString venueFilter READ venueFilter NOTIFY changed)
  Q_PROPERTY(int searchDebounceMilliseconds READ searchDebounceMilliseconds CONSTANT)
  Q_PROPERTY(QString commandLabelMode READ commandLabelMode WRITE setCommandLabelMode NOTIFY changed)

 public:
  // The two pointers play different parts: the QObject parent deletes this object along with
  // itself, while the state is a plain pointer that does not turn null when its target is
  // destroyed. The state must therefore outlive every call that reads it.
  ZarnLibraryController(ZarnQtQuickOperatorState* state, QObject* parent);
  ~ZarnLibraryController() override;

  // Written by the index rebuild flow, which then emits `changed`.
  void setIndexProgressPercent(int percent) { indexProgressPercent_ = percent; }

  bool dialogVisible() const;
  QString mediaFolder() const;
  QVariantList mediaFolderSources() const;
  int activeMediaFolderSourceCount() const;
  // Returns -1 until a percentage has been written, so callers must accept a negative value. After
  // `setIndexProgressPercent(40)` this returns 40 at once, but a QML binding still shows the
  // earlier value until `changed` is emitted. The setter stores its argument without clamping.
  int indexProgressPercent() const { return indexProgressPercent_; }
  bool indexing() const;
  bool indexPaused() const;
  bool indexPauseRequested() const;
  // QML turns this count and the total into a JavaScript number, which is exact only up to 2^53.
  quint64 indexProgressProcessed() const;
  quint64 indexProgressTotal() const;
  QString indexProgressText() const;
  bool preflightInProgress() const;
  QString preflightSummary() const;
  int preflightIssueCount() const;
  QVariantList preflightIssueRows() const;
  bool preflightIssuesVisible() const;
  int songCount() const;
  QVariantList rows() const;
  int total() const;
  int page() const;
  int pageCount() const;
  int pageSize() const;
  QStringList pageSizeOptions() const;
  QString rangeText() const;
  QVariantList searchRows() const;
  QStringList searchResults() const;
  QString providerFilter() const;
  // Declared CONSTANT, so a QML binding is not told to read the list again; options that varied
  // while running would need a notifying property.
  QVariantList providerOptions() const;
  QString fieldFilter() const;
  QString wordFilter() const;
  QString recentFilter() const;
  QString venueFilter() const;
  int searchDebounceMilliseconds() const;
  QString commandLabelMode() const;
  // Not invokable, so QML reaches it by assigning `commandLabelMode`, not by calling it.
  void setCommandLabelMode(const QString& mode);

  Q_INVOKABLE void toggleIndexPause();
  // The query comes along as an argument because this class holds no copy of the search text.
  // Family and value are both plain ints, so swapping them still compiles.
  Q_INVOKABLE void setSearchFilter(int family, int value, const QString& query);
  Q_INVOKABLE void setProviderFilter(const QString& code, const QString& query);
  Q_INVOKABLE void showDialog();
  Q_INVOKABLE void hideDialog();
  // Serves both as the WRITE accessor of `pageSize` and as an invokable, so assigning the property
  // and calling the method in QML run the same code.
  Q_INVOKABLE void setPageSize(int value);
  Q_INVOKABLE void search(const QString& query);
  Q_INVOKABLE void searchPage(const QString& query, bool resetPage);
  Q_INVOKABLE void goToPage(int page);
  Q_INVOKABLE void cycleFieldFilter(const QString& query);
  Q_INVOKABLE void cycleWordFilter(const QString& query);
  Q_INVOKABLE void cycleRecentFilter(const QString& query);
  Q_INVOKABLE void cycleVenueFilter(const QString& query);
  Q_INVOKABLE void queueResult(int resultIndex, int singerIndex);
  // A JavaScript array arrives as a list of variants, so the signature does not guarantee that its
  // elements are integers.
  Q_INVOKABLE void queueResults(const QVariantList& resultIndexes, int singerIndex);
  Q_INVOKABLE void queueSearchResults(const QVariantList& resultIndexes, int singerIndex);
  Q_INVOKABLE void playResultNow(int resultIndex, int singerIndex);
  Q_INVOKABLE void copyResultText(int resultIndex);
  Q_INVOKABLE void copyResultPath(int resultIndex);
  Q_INVOKABLE void revealResult(int resultIndex);
  Q_INVOKABLE void addMediaFolderSource(const QString& folderPath);
  Q_INVOKABLE void removeMediaFolderSource(int index);
  Q_INVOKABLE void setMediaFolderSourceActive(int index, bool active);
  Q_INVOKABLE void rebuildActiveMediaFolders(bool fullRefresh);
  Q_INVOKABLE void exportText(const QString& path);
  Q_INVOKABLE void exportCsv(const QString& path);
  Q_INVOKABLE void exportPdf(const QString& path, bool twoColumns, bool landscape);
  Q_INVOKABLE void runPreflight();
  Q_INVOKABLE void showPreflightIssues();
  Q_INVOKABLE void hidePreflightIssues();
  Q_INVOKABLE void revealPreflightIssue(int index);

 signals:
  void changed();

 private:
  // Starts below zero so that 0 percent can be told apart from a percentage that was never
  // written.
  int indexProgressPercent_ = -1;
  // Has no default value, so the constructor must set it before any member uses it.
  ZarnQtQuickOperatorState* state_;
};

}  // namespace zarn::qtquick
