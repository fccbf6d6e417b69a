// The two stages of the end: the one-time shutdown, which stops whatever
// could still change the show or reach the outside, and the destructor,
// which waits for running work and releases everything, the core last.
#include "state/zarn_qt_quick_operator_state.h"

#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWindow>

#include "zarn/jobs.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::prepareForShutdown() {
  if (shuttingDown_.exchange(true)) return;

  if (catalogUpload_) catalogUpload_->cancel();
  if (nhl_ != nullptr) nhl_->stop();
  // An import or indexer waiting for a resume must be able to finish.
  setMediaIndexPaused(false);
  stopHostedRequestShow();
  if (remoteAccess_ != nullptr) remoteAccess_->clear();

  if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    const auto windows = QGuiApplication::allWindows();
    for (QWindow* window : windows) window->removeEventFilter(this);
  }

  if (mediaWorkQueue_) mediaWorkQueue_->close();
  if (cdgPlayback_ != nullptr) cdgPlayback_->stopWorker();

  // Pending debounced saves stop here; the destructor writes them.
  const auto timers = findChildren<QTimer*>();
  for (QTimer* timer : timers) timer->stop();

  if (saveSessionOnQuit_ && autosaveArmed_ && !recoveryProtected_) {
    const bool wasAutosaving = autosaving_;
    autosaving_ = true;
    saveEventRecovery();
    autosaving_ = wasAutosaving;
  }

  flushNetworkRequestLogEntries();
  flushRecoveryWriter(false);

  // From here on no sub-object can call back into this one.
  const auto descendants = findChildren<QObject*>();
  for (QObject* descendant : descendants) QObject::disconnect(descendant, nullptr, this, nullptr);
  QObject::disconnect(&soundboardController_, nullptr, this, nullptr);
  delete cartPlayer_;  // its output thread ends before the carts' bytes go
  cartPlayer_ = nullptr;

  remoteServer_->close();
  localControlServer_->close();
  for (auto it = remoteSockets_.cbegin(); it != remoteSockets_.cend(); ++it) {
    it.key()->disconnectFromHost();
    it.key()->close();
  }
  for (auto it = localControlSockets_.cbegin(); it != localControlSockets_.cend(); ++it) {
    it.key()->disconnectFromServer();
    it.key()->close();
  }
}

ZarnQtQuickOperatorState::~ZarnQtQuickOperatorState() {
  prepareForShutdown();

  if (commonCacheController_ != nullptr) commonCacheController_->waitForIdle();
  if (indexerController_ != nullptr) indexerController_->stop();
  jobPool_.waitForDone();
  if (mediaWorkQueue_) mediaWorkQueue_->waitForLanes();
  if (preflightWatcher_ != nullptr && preflightWatcher_->isRunning()) preflightWatcher_->waitForFinished();

  flushEqualizerSave();
  // Joins the writer after the write in progress and releases the event lock.
  recoveryWriter_.reset();
  // Synchronous, so the portable document is written too: the work queue is
  // closed, and a document left stale would override the native store at
  // the next start.
  saveSettings(true);

  if (operationJobQueue_ != nullptr) {
    zarn_operation_job_queue_close(operationJobQueue_);
    zarn_operation_job_queue_free(operationJobQueue_);
    operationJobQueue_ = nullptr;
  }
  if (cdgPlayback_ != nullptr) cdgPlayback_->stopWorker();

  delete library_;
  library_ = nullptr;
  delete indexerController_;
  indexerController_ = nullptr;
  delete commonCacheController_;
  commonCacheController_ = nullptr;
  mediaWorkQueue_.reset();
  performanceProbe_.reset();
  delete recording_;
  recording_ = nullptr;
  adTracking_.reset();

  // Children may still call the core while they go: release them all before
  // the core, which the first member frees after every other one.
  lyricProjection_.setParent(nullptr);
  QList<QPointer<QObject>> remaining;
  const auto children = this->children();
  for (QObject* child : children) remaining.append(child);
  for (const QPointer<QObject>& child : remaining) delete child.data();
  nhl_ = nullptr;
  remoteAccess_ = nullptr;
  mainAudioPipeline_ = fillerAudioPipelineA_ = fillerAudioPipelineB_ = nullptr;
  cdgPlayback_ = nullptr;
  remoteServer_ = nullptr;
  localControlServer_ = nullptr;
}

}  // namespace zarn::qtquick
