// Runs the indexer program. Until the library lands it never starts one.
#pragma once

#include <QObject>
#include <QString>

class ZarnIndexerController : public QObject {
  Q_OBJECT

 public:
  explicit ZarnIndexerController(QObject* parent = nullptr) : QObject(parent) {}

  bool isRunning() const { return false; }
  // Terminates the indexer, then kills it when it does not end in time.
  void stop() {}
  // Asks for the saved index in the folder; false when there is none.
  bool loadSavedIndex(const QString& indexDirectory) {
    Q_UNUSED(indexDirectory);
    return false;
  }

 signals:
  void paused(quint64 pauseId);
  void progress(int percent, quint64 processed, quint64 total, QString text);
  void updated(QString indexDirectory);
  void unavailable(QString message);
};
