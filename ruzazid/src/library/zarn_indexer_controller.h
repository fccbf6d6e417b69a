// The operator application's handle on the zarn-indexer child process: it
// starts one rebuild sweep over the media roots, forwards pause and resume,
// reads the status lines within fixed bounds and, after a published sweep
// or at start-up, opens the generation that current.txt names. Lives on the
// GUI thread; only stop blocks, for at most two waits of 3000 ms.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zarn::qtquick {

class ZarnIndexerController : public QObject {
  Q_OBJECT

 public:
  explicit ZarnIndexerController(QObject* parent = nullptr);
  ~ZarnIndexerController() override;

  // Stops any running indexer and starts a sweep; failures come through
  // `unavailable`. Blank roots are skipped; nothing left does nothing.
  void startRebuild(const QStringList& roots, const QString& indexRoot);
  // Terminates the indexer, then kills it when it does not end in time.
  void stop();
  // Writes the control line for the current pause request; nothing once
  // the sweep has published.
  void sendPauseState(bool paused, quint64 requestId);
  bool isRunning() const;
  // Opens the generation already published under the root; true when one
  // was loaded (and `updated` emitted).
  bool loadReadyIndex(const QString& indexRoot);

  QString statusText() const { return statusText_; }
  QString indexRoot() const { return indexRoot_; }
  QString currentGenerationPath() const;
  qint64 processId() const { return process_->processId(); }

 signals:
  void progress(int percent, quint64 processed, quint64 total, QString status);
  void paused(quint64 requestId);
  void updated(QString status);
  void unavailable(QString status);

 private:
  void onProcessStarted();
  void onStandardOutput();
  void onStandardError();
  void onProcessError(QProcess::ProcessError error);
  void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
  // Dispatches every whole line in the buffer; false when the bound broke.
  bool takeBufferedLines();
  void dispatchLine(const QByteArray& line);
  void loadUpdatedIndex();
  void reportUnavailable(const QString& text);

  QProcess* process_;
  QStringList roots_;
  QString indexRoot_;
  QString currentGeneration_;
  QString statusText_ = QStringLiteral("Keel fuzzy index not running");
  QByteArray outputBuffer_;
  int highestTracedPercent_ = -1;
  bool generationPublished_ = false;
  bool rescheduled_ = false;
};

// The indexer program: ZARN_INDEXER_BIN when it names an executable file,
// else zarn-indexer beside the application, else on PATH; empty when none.
QString locateIndexerProgram();

}  // namespace zarn::qtquick
