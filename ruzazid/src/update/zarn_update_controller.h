// The update client as the start-up and the shell see it. Until the
// client proper is built it knows no update service: a check ends at once
// with nothing to download and no transport test to run, so nothing is
// ever staged for installing.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace zarn::qtquick {

class ZarnUpdateController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool downloadTestAvailable READ downloadTestAvailable NOTIFY changed)
  Q_PROPERTY(QString phase READ phase NOTIFY changed)
  Q_PROPERTY(QString downloadedPath READ downloadedPath NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool manualUpdateTest READ manualUpdateTest CONSTANT)
  Q_PROPERTY(bool updatedStartPending READ updatedStartPending NOTIFY changed)
  Q_PROPERTY(QString updatedStartError READ updatedStartError NOTIFY changed)

 public:
  // What the shell lends the client for installing: why installing must
  // wait (empty when it may go on), the data snapshot (path and error out),
  // and the orderly shutdown and quit that follow the installer hand-off.
  struct InstallLifecycle {
    std::function<QString()> blockReason;
    std::function<bool(QString*, QString*)> dataSnapshot;
    std::function<void()> prepareShutdown;
    std::function<void()> quit;
  };

  explicit ZarnUpdateController(QObject* parent = nullptr);

  bool busy() const { return busy_; }
  bool downloadTestAvailable() const { return false; }
  QString phase() const { return phase_; }
  QString downloadedPath() const { return {}; }
  QString status() const { return status_; }
  bool manualUpdateTest() const;

  bool updatedStartPending() const { return updatedStartPending_; }
  QString updatedStartError() const { return updatedStartError_; }

  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void testUpdateDownload();
  // Refused with the block reason; otherwise the data snapshot, the
  // installer hand-off, then the lifecycle's shutdown and quit.
  Q_INVOKABLE void approveInstallAndRestart();
  void cancelInstallation();
  void confirmUpdatedStart();

  void setInstallLifecycle(InstallLifecycle lifecycle) { lifecycle_ = std::move(lifecycle); }
  const InstallLifecycle& installLifecycle() const { return lifecycle_; }
  // Scheduled work waits while `busy` answers true.
  void startSchedule(std::function<bool()> busy);
  bool scheduleStarted() const { return scheduleTimer_.isActive(); }

 signals:
  void changed();
  void reviewRequested();

 private:
  void runScheduledWork();

  bool busy_ = false;
  bool installationPending_ = false;
  bool updatedStartPending_ = false;
  QString updatedStartError_;
  InstallLifecycle lifecycle_;
  std::function<bool()> scheduleBusy_;
  QTimer scheduleTimer_;
  QString phase_ = QStringLiteral("idle");
  QString status_;
};

// One line: application version, operating system, architecture, Qt version, TLS backend and channel.
QString updateDiagnosticsText(const ZarnUpdateController& controller);

}  // namespace zarn::qtquick
