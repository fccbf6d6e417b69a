// The library window's controller. Until the library lands it holds only the
// notifier that the operator state emits for it and the index percentage.
#pragma once

#include <QObject>

class ZarnLibraryController : public QObject {
  Q_OBJECT
  Q_PROPERTY(int indexPercent READ indexPercent NOTIFY changed)

 public:
  ZarnLibraryController(QObject* parent, QObject* state) : QObject(parent), state_(state) {}

  int indexPercent() const { return indexPercent_; }
  void setIndexPercent(int percent) { indexPercent_ = percent; }

 signals:
  void changed();

 private:
  QObject* state_;
  int indexPercent_ = 0;
};
