// The operator state's side of the media index: the start-up load of the
// saved generation, the admission and deferred start of a rebuild, pause
// and resume, progress, and the import of a published generation into the
// core on the Library lane, one import at a time.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>

#include "diagnostics/diagnostics_sink.h"
#include "library/index_generation.h"
#include "library/index_rebuild_reports.h"
#include "library/media_folder_sources.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/library.h"

namespace zarn::qtquick {
namespace {

// finishIndexImport compares the "error" of a result with this exact text to tell a refused
// submission from a failed load. If the two texts drifted apart, a busy lane would be reported as
// a failed import.
const QString kQueueFull = QStringLiteral("Media work queue is full");
// A refused import tries again after this long; a refusal is never a
// failed load.
constexpr int kImportRetryMilliseconds = 250;

}  // namespace

// Needs an existing controller and should run once for it: a second call would connect every
// signal again, and each slot would then run twice.
void ZarnQtQuickOperatorState::connectMediaIndex() {
  connect(indexerController_, &ZarnIndexerController::progress, this, &ZarnQtQuickOperatorState::onIndexProgress);
  connect(indexerController_, &ZarnIndexerController::paused, this, &ZarnQtQuickOperatorState::onIndexPaused);
  connect(indexerController_, &ZarnIndexerController::updated, this, &ZarnQtQuickOperatorState::onIndexUpdated);
  connect(indexerController_, &ZarnIndexerController::unavailable, this,
          &ZarnQtQuickOperatorState::onIndexUnavailable);
}

QString ZarnQtQuickOperatorState::mediaIndexProgressText() const {
  return formatMediaIndexProgressText(mediaIndexing_, mediaIndexProgressProcessed_, mediaIndexProgressTotal_,
                                      mediaIndexStatusText_);
}

void ZarnQtQuickOperatorState::loadSavedLibraryIndex() {
  if (indexerController_ == nullptr || shuttingDown_.load()) return;
  if (indexerController_->loadReadyIndex(indexDirectory())) return;
  mediaIndexStatusText_ = QStringLiteral("No saved library cache. Choose Rebuild Library to create it.");
  emit library_->changed();
}

void ZarnQtQuickOperatorState::rebuildActiveMediaFolders(bool fullRefresh) {
  // Every rebuild is a full sweep.
  Q_UNUSED(fullRefresh);
  startIndexRebuild(normalizeMediaFolderPaths(activeMediaFolders_), false, true);
}

void ZarnQtQuickOperatorState::rebuildMediaIndex(const QString& folderPath, bool fullRefresh) {
  Q_UNUSED(fullRefresh);
  scanMediaFolder(folderPath);
}

void ZarnQtQuickOperatorState::startMediaIndexRebuild(const QString& folder) {
  const QStringList active = normalizeMediaFolderPaths(activeMediaFolders_);
  // The given folder counts only when no folder is active; otherwise all active folders are
  // scanned, since the rebuild covers the whole library.
  startIndexRebuild(active.isEmpty() ? QStringList{folder} : active, false, true);
}

// Admits or refuses a rebuild and publishes the scanning state; launchIndexRebuild does the start
// on the next turn of the event loop. A refusal sets the status, and shows a toast only when
// announce is set.
void ZarnQtQuickOperatorState::startIndexRebuild(const QStringList& roots, bool preflightAfterLoad, bool announce) {
  const bool refused = shuttingDown_.load() || restoringEvent_ || importingSingerSongs_ || core() == nullptr ||
                       indexerController_ == nullptr;
  if (refused || mediaIndexing_) {
    // A run in progress decides the text even if another reason also applies, so "unavailable"
    // appears only when nothing is being indexed.
    status_ = refused && !mediaIndexing_ ? QStringLiteral("Keel media indexer is unavailable")
                                         : QStringLiteral("Media indexing is already running");
    if (announce) showToast(status_);
    emit changed();
    return;
  }
  const QStringList folders = normalizeMediaFolderPaths(roots);
  // An empty list starts as false and is refused. One missing folder among several refuses the
  // whole rebuild, so the scan does not begin with a source absent.
  bool allExist = !folders.isEmpty();
  for (const QString& folder : folders) allExist = allExist && QFileInfo(folder).isDir();
  if (!allExist) {
    status_ = QStringLiteral("Choose existing media folders before rebuilding the Keel index");
    if (announce) showToast(status_);
    emit changed();
    return;
  }
  // Set before the deferred start, so a second request arriving in between is refused above.
  mediaIndexing_ = true;
  library_->setIndexProgressPercent(0);
  mediaIndexProgressProcessed_ = 0;
  mediaIndexProgressTotal_ = 0;
  mediaIndexStatusText_ = QStringLiteral("Scanning media folders...");
  status_ = mediaIndexStatusText_;
  emit changed();
  // The operator sees the scanning state before the process starts.
  QTimer::singleShot(0, this, [this, folders, preflightAfterLoad, announce] {
    launchIndexRebuild(folders, preflightAfterLoad, announce);
  });
}

void ZarnQtQuickOperatorState::launchIndexRebuild(const QStringList& roots, bool preflightAfterLoad,
                                                  bool announce) {
  // Shutdown may have begun between the request and this deferred call.
  if (shuttingDown_.load()) return;
  indexerController_->startRebuild(roots, indexDirectory());
  if (indexerController_->isRunning()) {
    // A pause asked for before the start holds the new process too.
    indexerController_->sendPauseState(indexPauseRequested_, indexPauseId_);
    // Kept until finishIndexImport, which runs the preflight after a successful load and then
    // clears the flag.
    preflightAfterIndexLoad_ = preflightAfterLoad;
    indexToastRequested_ = announce;
    if (announce) showToast(QStringLiteral("Library rebuild started"));
  } else {
    // Takes back the state that startIndexRebuild published, or every later rebuild would be
    // refused as already running.
    mediaIndexing_ = false;
    indexToastRequested_ = false;
    mediaIndexStatusText_ = indexerController_->statusText();
    status_ = mediaIndexStatusText_;
    if (announce) showToast(status_);
  }
  emit changed();
}

void ZarnQtQuickOperatorState::onIndexProgress(int percent, quint64 processed, quint64 total, const QString& text) {
  // Read before the flag is set. A first progress line that finds no run marked sends the full
  // changed signal, so that bindings outside the library window learn of the run too.
  const bool wasIndexing = mediaIndexing_;
  mediaIndexing_ = true;
  mediaIndexProgressProcessed_ = processed;
  mediaIndexProgressTotal_ = total;
  mediaIndexStatusText_ = text;
  library_->setIndexProgressPercent(percent);
  // Many progress lines re-evaluate only the library window's bindings.
  if (wasIndexing) {
    emit library_->changed();
  } else {
    emit changed();
  }
}

// Pauses or resumes both halves of a run: the indexer process through sendPauseState, and an
// import in this process through the condition that waitWhileIndexPaused waits on. A pause needs a
// run in progress, while a resume is accepted at any time.
void ZarnQtQuickOperatorState::setMediaIndexPaused(bool pause) {
  if (pause && (!mediaIndexing_ || shuttingDown_.load())) return;
  {
    // The import thread reads the request and its id under this mutex, so both have to change
    // together under it.
    std::lock_guard<std::mutex> lock(indexPauseMutex_);
    if (pause == indexPauseRequested_) return;
    indexPauseRequested_ = pause;
    // Each pause gets a new id, a resume keeps the old one. If pause 4 is resumed and pause 5
    // follows, a late acknowledgement of 4 no longer matches and is ignored.
    if (pause) ++indexPauseId_;
  }
  indexPauseAcknowledged_ = false;
  // Wakes an import held in waitWhileIndexPaused, which then looks at the request again.
  indexPauseCondition_.notify_all();
  if (indexerController_ != nullptr && !shuttingDown_.load())
    indexerController_->sendPauseState(pause, indexPauseId_);
  if (!shuttingDown_.load() && library_ != nullptr) emit library_->changed();
}

void ZarnQtQuickOperatorState::onIndexPaused(quint64 requestId) {
  // Accepts only the first acknowledgement of the current pause. One that arrives after a resume,
  // or carries an older id, changes nothing.
  if (!indexPauseRequested_ || requestId != indexPauseId_ || indexPauseAcknowledged_) return;
  indexPauseAcknowledged_ = true;
  emit library_->changed();
}

// Blocks the calling import thread while a pause is requested, and returns false once shutdown has
// begun. It must not run on this object's own thread, which has to stay free to handle the resume.
bool ZarnQtQuickOperatorState::waitWhileIndexPaused() {
  std::unique_lock<std::mutex> lock(indexPauseMutex_);
  // The id last announced, so that one pause is acknowledged once even if the loop goes round
  // again.
  quint64 announced = 0;
  while (indexPauseRequested_ && !shuttingDown_.load()) {
    const quint64 request = indexPauseId_;
    if (request != announced) {
      announced = request;
      // The acknowledgement is posted to this object's thread, where the flag and the signal are
      // handled. By the time it runs the pause may be over or replaced, so the posted call checks
      // the request and id again.
      QMetaObject::invokeMethod(
          this,
          [this, request] {
            if (!indexPauseRequested_ || indexPauseId_ != request || indexPauseAcknowledged_ || library_ == nullptr)
              return;
            indexPauseAcknowledged_ = true;
            emit library_->changed();
          },
          Qt::QueuedConnection);
    }
    // The wait gives up the mutex, which lets setMediaIndexPaused take it. A changed id also ends
    // the wait: after a quick resume and new pause the loop runs again and acknowledges the new
    // request.
    indexPauseCondition_.wait(lock, [this, request] {
      return !indexPauseRequested_ || indexPauseId_ != request || shuttingDown_.load();
    });
  }
  return !shuttingDown_.load();
}

void ZarnQtQuickOperatorState::onIndexUpdated(const QString& text) {
  // Without a core or a published generation there is nothing to import, so only the text is
  // shown.
  if (core() == nullptr || indexerController_->currentGenerationPath().isEmpty()) {
    mediaIndexStatusText_ = text;
    status_ = text;
    emit changed();
    return;
  }
  // Tells a rebuild from a start-up load: progress has already marked a rebuild as running, while
  // a saved generation can arrive with no run marked.
  const bool wasIndexing = mediaIndexing_;
  mediaIndexing_ = true;
  // Holds the bar short of the end while the core loads the generation; finishIndexImport sets
  // 100.
  library_->setIndexProgressPercent(98);
  mediaIndexStatusText_ = wasIndexing ? QStringLiteral("Loading rebuilt library...")
                                      : QStringLiteral("Loading saved library cache...");
  status_ = mediaIndexStatusText_;
  emit changed();
  // One import at a time: a later announcement loads the then-current
  // generation once the running import is done, so no two imports race
  // and none reads a generation the other has just pruned.
  if (indexImportInFlight_) {
    // A flag is enough, not a count. Three announcements during one import lead to one further
    // import, of the generation that is current by then.
    indexImportPending_ = true;
    return;
  }
  queueIndexImport();
}

// Also the target of the retry timer, so it checks for shutdown and the controller itself and
// reads the generation path afresh on every call.
void ZarnQtQuickOperatorState::queueIndexImport() {
  if (shuttingDown_.load() || indexerController_ == nullptr) return;
  const QString generation = indexerController_->currentGenerationPath();
  if (generation.isEmpty()) return;
  indexImportInFlight_ = true;
  // The path just read is the newest one, which covers every announcement made so far.
  indexImportPending_ = false;
  zarn_core* const context = core();
  const QString indexRoot = indexDirectory();
  runMediaCheck([this, context, generation, indexRoot] { return runIndexImportJob(context, generation, indexRoot); },
                [this](const QVariantMap& result) { finishIndexImport(result); }, ZarnMediaWorkQueue::Library);
}

// Runs on the Library lane and hands its findings back as a map; finishIndexImport applies them to
// the state. The context and both paths are passed in, and this is used only for the pause check.
QVariantMap ZarnQtQuickOperatorState::runIndexImportJob(zarn_core* context, const QString& generation,
                                                        const QString& indexRoot) {
  QElapsedTimer timer;
  timer.start();
  SessionTraceIoScope trace(QStringLiteral("index.tracks.import"));
  zarn_index_import_outcome outcome{};
  // Holds the UTF-8 bytes for the whole import, because constData points into it.
  const QByteArray directory = generation.toUtf8();
  // Asked before each track row and before the library is replaced.
  const auto keepImporting = [](void* user) -> int {
    // 1 lets the import go on and 0 stops it. During a pause the call does not return, which is
    // what holds the import.
    return static_cast<ZarnQtQuickOperatorState*>(user)->waitWhileIndexPaused() ? 1 : 0;
  };
  const std::uint32_t imported =
      zarn_core_import_index_generation_outcome(context, directory.constData(), keepImporting, this, &outcome);
  QString error;
  // Success is read from the outcome and not from the count, so an empty library that imports 0
  // songs is still a success. An empty message gets a general text, because an empty error means
  // success further on.
  if (outcome.succeeded == 0) {
    error = QString::fromUtf8(outcome.message);
    if (error.isEmpty()) error = QStringLiteral("Keel index import failed");
  }
  QJsonObject details = importDiagnosticsOf(context);
  details.insert(QStringLiteral("imported"), static_cast<qint64>(imported));
  trace.finish(error.isEmpty() ? QStringLiteral("ok") : QStringLiteral("failed"), details);
  // Pruning runs only after a successful import, so a failed one leaves the generations on disk as
  // they are.
  const bool cachePruned = error.isEmpty() && pruneIndexGenerations(indexRoot);
  // "imported" is present even on failure, as 0. finishIndexImport uses the key to see that the
  // job really ran. The elapsed time turns nanoseconds into milliseconds: 2500000 becomes 2.5.
  return {{QStringLiteral("imported"), static_cast<qint64>(error.isEmpty() ? imported : 0)},
          {QStringLiteral("error"), error},
          {QStringLiteral("cachePruned"), cachePruned},
          {QStringLiteral("elapsedMilliseconds"), static_cast<double>(timer.nsecsElapsed()) / 1e6},
          {QStringLiteral("generation"), generation}};
}

// Ends an import on the state's side: retry after a refusal, or publish the result and then start
// the import that was announced meanwhile.
void ZarnQtQuickOperatorState::finishIndexImport(const QVariantMap& result) {
  indexImportInFlight_ = false;
  if (!result.contains(QStringLiteral("imported")) &&
      result.value(QStringLiteral("error")).toString() == kQueueFull) {
    // The lane was busy with other library work: the load waits its turn.
    if (!result.value(QStringLiteral("cancelled")).toBool())
      QTimer::singleShot(kImportRetryMilliseconds, this, &ZarnQtQuickOperatorState::queueIndexImport);
    // Leaves mediaIndexing_ set, so the loading text stays and startIndexRebuild refuses new runs
    // until the retry is through.
    return;
  }
  // A pause still requested now has nothing left to hold. Left set, it would be sent to the next
  // process by launchIndexRebuild and stop that rebuild at its start.
  setMediaIndexPaused(false);
  const qint64 imported = result.value(QStringLiteral("imported")).toLongLong();
  const QString error = result.value(QStringLiteral("error")).toString();
  const bool succeeded = error.isEmpty() && imported >= 0;
  mediaIndexing_ = false;
  if (succeeded) {
    if (catalogUpload_) catalogUpload_->setLibraryRebuilding(false);
    mediaIndexProgressProcessed_ = static_cast<quint64>(imported);
    mediaIndexProgressTotal_ = static_cast<quint64>(imported);
    library_->setIndexProgressPercent(100);
    songCount_ = zarn_core_song_count(core());
    raiseLibraryRevision();
    // The preflight results describe files of the library just replaced, so they are dropped
    // together: summary, rows, index and count.
    mediaPreflightSummary_ = QStringLiteral("Media files not checked");
    mediaPreflightIssueRows_.clear();
    mediaPreflightIssueIndex_.clear();
    mediaPreflightIssueCount_ = 0;
    // Search and library page are loaded anew, because their rows were taken from the songs before
    // the import. This has to follow the new song count and revision.
    searchLibrary(QString());
    loadLibraryPage();
    refreshPublishedState();
    mediaIndexStatusText_ = QStringLiteral("Library ready: %1 songs").arg(imported);
    if (!result.value(QStringLiteral("cachePruned")).toBool())
      mediaIndexStatusText_ += QStringLiteral(" \u00b7 Previous cache cleanup failed; check cache folder permissions");
    status_ = mediaIndexStatusText_;
    // Deferred to the event loop, so this handler first publishes the finished load.
    QTimer::singleShot(0, this, &ZarnQtQuickOperatorState::rebuildCommonSearchCache);
    if (preflightAfterIndexLoad_) QTimer::singleShot(0, this, &ZarnQtQuickOperatorState::runMediaPreflight);
  } else {
    mediaIndexStatusText_ = QStringLiteral("Keel media index load failed: %1").arg(error);
    status_ = mediaIndexStatusText_;
    if (indexToastRequested_) showToast(status_);
  }
  // Valid for one import only, whether it succeeded or failed. An import started from the pending
  // branch below therefore runs no preflight.
  preflightAfterIndexLoad_ = false;
  const QStringList active = normalizeMediaFolderPaths(activeMediaFolders_);
  latestIndexJobResult_ = buildIndexJobResult({{QStringLiteral("succeeded"), succeeded},
                                               {QStringLiteral("indexed"), imported},
                                               {QStringLiteral("rebuilt"), true},
                                               {QStringLiteral("path"), active.isEmpty() ? QString() : active.first()}},
                                              mediaIndexStatusText_);
  indexToastRequested_ = false;
  recordPerformanceSample(QStringLiteral("MediaIndex.Publish"),
                          result.value(QStringLiteral("elapsedMilliseconds")).toDouble(),
                          result.value(QStringLiteral("generation")).toString());
  emit changed();
  if (indexImportPending_) {
    // A generation announced while this import ran.
    mediaIndexing_ = true;
    library_->setIndexProgressPercent(98);
    mediaIndexStatusText_ = QStringLiteral("Loading rebuilt library...");
    status_ = mediaIndexStatusText_;
    emit changed();
    queueIndexImport();
  }
}

void ZarnQtQuickOperatorState::onIndexUnavailable(const QString& text) {
  // Releases a held import as well, which would otherwise wait on a pause although the indexer is
  // gone.
  setMediaIndexPaused(false);
  // An import already under way finishes and reports by itself.
  if (!indexImportInFlight_) {
    mediaIndexing_ = false;
    preflightAfterIndexLoad_ = false;
  }
  mediaIndexStatusText_ = text;
  status_ = text;
  if (indexToastRequested_) showToast(text.trimmed());
  indexToastRequested_ = false;
  emit changed();
}

}  // namespace zarn::qtquick
