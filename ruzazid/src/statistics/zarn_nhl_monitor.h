// Follows a hockey game and reports goals for the goal horn. Until the
// statistics land it never polls.
#pragma once

#include <QObject>
#include <QString>

class ZarnNhlMonitor : public QObject {
  Q_OBJECT

 public:
  ZarnNhlMonitor(const QString& hornFolder, QObject* parent)
      : QObject(parent), hornFolder_(hornFolder) {}

  void stop() { ++stopCount_; }
  int stopCount() const { return stopCount_; }
  QString hornFolder() const { return hornFolder_; }

 signals:
  void goalScored();

 private:
  QString hornFolder_;
  int stopCount_ = 0;
};
