// The soundboard carts. Until the music decks land it carries only the
// signals that the operator state wires up.
#pragma once

#include <QObject>
#include <QVariant>

class ZarnSoundboardController : public QObject {
  Q_OBJECT

 public:
  explicit ZarnSoundboardController(QObject* parent = nullptr) : QObject(parent) {}

  // Puts back the cart sets of an edit's before or after state; false when
  // the carts cannot change now (the soundboard reports why).
  bool restoreCartEdit(const QVariant& state) {
    restoredEditState_ = state;
    emit changed();
    return true;
  }
  QVariant restoredEditState() const { return restoredEditState_; }

 private:
  QVariant restoredEditState_;

 signals:
  void editRecorded(QString description, QVariant before, QVariant after);
  void changed();
  void statusChanged(QString status);
  void soundboardError();
  void refreshRequested();
};
