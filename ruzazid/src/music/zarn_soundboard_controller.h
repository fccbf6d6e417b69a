// The soundboard carts. Until the music decks land it carries only the
// signals that the operator state wires up.
#pragma once

#include <QObject>
#include <QVariant>

class ZarnSoundboardController : public QObject {
  Q_OBJECT

 public:
  explicit ZarnSoundboardController(QObject* parent = nullptr) : QObject(parent) {}

 signals:
  void editRecorded(QString description, QVariant before, QVariant after);
  void changed();
  void statusChanged(QString status);
  void soundboardError();
  void refreshRequested();
};
