// Automatic uploads of diagnostic bundles. No upload service is known to
// this build, so the controller is disabled and starting it returns at once.
#pragma once

#include <QObject>
#include <QString>

namespace zarn::qtquick {

class ZarnDiagnosticUploadController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enabled READ enabled CONSTANT)
  Q_PROPERTY(QString status READ status NOTIFY changed)

 public:
  explicit ZarnDiagnosticUploadController(QObject* parent = nullptr) : QObject(parent) {}

  bool enabled() const { return false; }
  QString status() const { return {}; }

  void start() {}

 signals:
  void changed();
};

}  // namespace zarn::qtquick
