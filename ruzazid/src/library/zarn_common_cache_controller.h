// Builds the common filename word cache off the interface thread. Until the
// library lands it has no build of its own; teardown still waits on it.
#pragma once

#include <QObject>
#include <QThreadPool>
#include <QVariantMap>

class ZarnCommonCacheController : public QObject {
  Q_OBJECT

 public:
  explicit ZarnCommonCacheController(QObject* parent = nullptr) : QObject(parent) {}

  bool workerBusy() const { return false; }
  // Waits for a running build, then for the private pool, without a limit.
  void waitForIdle() { pool_.waitForDone(); }

 signals:
  void unavailable(QString message);
  void finished(QVariantMap result, double elapsedMilliseconds);
  void workerBusyChanged();

 private:
  QThreadPool pool_;
};
