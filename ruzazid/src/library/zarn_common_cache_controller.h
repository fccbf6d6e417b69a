// Builds the common filename-word cache without stalling the operator's
// window: preparation, the word counting and the release of a finished
// build run on a private one-thread pool; the library is copied into the
// build's snapshot on the GUI thread in bounded slices, one per event-loop
// turn; the finished cache is published into the core. One build at a
// time; a request during a build marks one rerun.
#pragma once

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariantMap>

#include <memory>

struct zarn_core;
struct zarn_common_cache_snapshot;

namespace zarn::qtquick {

struct CommonCacheFinishResult {
  bool current = false;    // still matches the latest request
  bool succeeded = false;  // current, built and published
  bool rerun = false;      // a new build follows
  QString message;         // status text when current, else empty
  QString detail;          // "N songs"
};

struct CommonCacheBuildState {
  std::shared_ptr<zarn_common_cache_snapshot> snapshot;
  quint64 generation = 0;
  quint64 libraryRevision = 0;
  int wordLimit = 0;
  int songCount = 0;
  QElapsedTimer timer;
};

// Songs copied per GUI-thread slice: a 64th of the library, 2000 to 16000.
int commonCacheSliceSize(int songCount);

class ZarnCommonCacheController : public QObject {
  Q_OBJECT

 public:
  explicit ZarnCommonCacheController(QObject* parent = nullptr);
  ~ZarnCommonCacheController() override;

  // Stores the values (all but closing) and starts a build, marks a rerun
  // or does nothing, as they allow.
  void request(zarn_core* core, quint64 libraryRevision, int wordLimit, int songCount, bool closing, bool restoring,
               bool indexing);
  bool workerBusy() const { return workerBusy_; }
  bool running() const { return running_; }
  // Waits for the watched job, then for the private pool, without a limit.
  void waitForIdle();

 signals:
  void unavailable(QString status);
  void finished(zarn::qtquick::CommonCacheFinishResult finish, double elapsedMilliseconds);
  void workerBusyChanged();

 private:
  void startBuild();
  void startPhase(int phase, std::function<QVariantMap()> job);
  void onJobFinished();
  void continueSnapshot();
  void finishBuild(bool built);
  bool buildIsCurrent() const;

  zarn_core* core_ = nullptr;
  quint64 generation_ = 0;
  quint64 libraryRevision_ = 0;
  int wordLimit_ = 0;
  int songCount_ = 0;
  bool restoring_ = false;
  bool indexing_ = false;
  bool running_ = false;
  bool rerunPending_ = false;
  bool workerBusy_ = false;
  int phase_ = 0;
  std::shared_ptr<CommonCacheBuildState> buildState_;
  QThreadPool pool_;
  QFutureWatcher<QVariantMap>* watcher_;
};

}  // namespace zarn::qtquick

Q_DECLARE_METATYPE(zarn::qtquick::CommonCacheFinishResult)
