// Records which scheduled ads reached the audience. Until the statistics
// land it only knows its metrics file.
#pragma once

#include <QObject>
#include <QString>

class ZarnAdTracking : public QObject {
  Q_OBJECT

 public:
  explicit ZarnAdTracking(const QString& metricsPath, QObject* parent = nullptr)
      : QObject(parent), metricsPath_(metricsPath) {}

  QString metricsPath() const { return metricsPath_; }

 private:
  QString metricsPath_;
};
