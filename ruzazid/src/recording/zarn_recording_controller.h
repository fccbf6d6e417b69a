// Multitrack recording. Until the recorder lands it keeps the current
// karaoke assets and the signals that the operator state relays.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSettings>
#include <QString>

#include <functional>

class ZarnRecordingController : public QObject {
  Q_OBJECT

 public:
  explicit ZarnRecordingController(QObject* parent = nullptr) : QObject(parent) {}

  // The `recording` group and the "recording" portable section; nothing is
  // kept until the recorder's settings land.
  void loadSettings(const QSettings&) {}
  void saveSettings(QSettings&) const {}
  QJsonObject settingsObject(const QString&) const { return {}; }
  void applySettingsObject(const QJsonObject&, const QString&, const std::function<bool(const QString&)>&) {}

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
