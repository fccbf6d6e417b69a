// Multitrack recording. Until the recorder lands it keeps the current
// karaoke assets and the signals that the operator state relays.
#pragma once

#include <QObject>
#include <QString>

class ZarnRecordingController : public QObject {
  Q_OBJECT

 public:
  explicit ZarnRecordingController(QObject* parent = nullptr) : QObject(parent) {}

  void setCurrentRuzazidAssets(const QString& mediaPath, const QString& cdgPath) {
    mediaPath_ = mediaPath;
    cdgPath_ = cdgPath;
  }

 signals:
  void changed();
  void settingsChanged();
  void statusChanged(QString status);

 private:
  QString mediaPath_;
  QString cdgPath_;
};
