// The update client as the start-up sees it. Until the client proper is
// built it knows no update service: a check ends at once with nothing to
// download and no transport test to run.
#pragma once

#include <QObject>
#include <QString>

namespace zarn::qtquick {

class ZarnUpdateController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool downloadTestAvailable READ downloadTestAvailable NOTIFY changed)
  Q_PROPERTY(QString phase READ phase NOTIFY changed)
  Q_PROPERTY(QString downloadedPath READ downloadedPath NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool manualUpdateTest READ manualUpdateTest CONSTANT)

 public:
  explicit ZarnUpdateController(QObject* parent = nullptr);

  bool busy() const { return busy_; }
  bool downloadTestAvailable() const { return false; }
  QString phase() const { return phase_; }
  QString downloadedPath() const { return {}; }
  QString status() const { return status_; }
  bool manualUpdateTest() const;

  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void testUpdateDownload();

 signals:
  void changed();
  void reviewRequested();

 private:
  bool busy_ = false;
  QString phase_ = QStringLiteral("idle");
  QString status_;
};

// One line: application version, operating system, architecture, Qt version, TLS backend and channel.
QString updateDiagnosticsText(const ZarnUpdateController& controller);

}  // namespace zarn::qtquick
