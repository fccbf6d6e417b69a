// Quit requests from the system (SIGTERM, SIGINT, SIGHUP) reach the
// interface thread through a self-pipe, so they end the run through the
// normal quit path and the event record is still saved.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace zarn::qtquick {

class ZarnQuitSignalNotifier : public QObject {
  Q_OBJECT
 public:
  // One per process: installs the handlers for the three signals.
  explicit ZarnQuitSignalNotifier(QObject* parent = nullptr);
  ~ZarnQuitSignalNotifier() override;
  bool isInstalled() const { return notifier_ != nullptr; }

 signals:
  void quitRequested(int signalNumber);

 private:
  void drain();
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace zarn::qtquick
