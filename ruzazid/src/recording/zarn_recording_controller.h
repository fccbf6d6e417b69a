// Multitrack recording. Until the recorder lands it keeps the current
// karaoke assets, the recording preferences (each setter answers whether
// the value changed), the dialog flag and the signals that the operator
// state relays.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSettings>
#include <QString>

#include <functional>

// Holds plain state in members and reports changes through signals. Preferences go through store,
// which stays silent when nothing changes, while start, stop and the dialog methods emit changed
// on every call.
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

  // Emits no signal, so a view that shows these paths needs another cue to read them again.
  void setCurrentRuzazidAssets(const QString& mediaPath, const QString& cdgPath) {
    mediaPath_ = mediaPath;
    cdgPath_ = cdgPath;
  }
  QString currentMediaPath() const { return mediaPath_; }
  QString currentCdgPath() const { return cdgPath_; }

  QString destinationFolder() const { return destinationFolder_; }
  QString defaultFormat() const { return defaultFormat_; }
  bool splitTracks() const { return splitTracks_; }
  bool includeDeviceInputs() const { return includeDeviceInputs_; }
  bool includeAppSources() const { return includeAppSources_; }
  bool autoStartWithPerformance() const { return autoStartWithPerformance_; }
  bool openFolderAfterStop() const { return openFolderAfterStop_; }
  bool dialogVisible() const { return dialogVisible_; }
  bool armed() const { return armed_; }
  int startCount() const { return startCount_; }

  bool setDestinationFolder(const QString& folder) { return store(destinationFolder_, folder); }
  // Resetting means storing an empty folder, so it answers false when the folder is already empty.
  bool resetDestinationFolder() { return store(destinationFolder_, QString()); }
  bool setDefaultFormat(const QString& format) { return store(defaultFormat_, format); }
  bool setSplitTracks(bool value) { return store(splitTracks_, value); }
  bool setIncludeDeviceInputs(bool value) { return store(includeDeviceInputs_, value); }
  bool setIncludeAppSources(bool value) { return store(includeAppSources_, value); }
  bool setAutoStartWithPerformance(bool value) { return store(autoStartWithPerformance_, value); }
  bool setOpenFolderAfterStop(bool value) { return store(openFolderAfterStop_, value); }

  // Each call counts, even when already armed: two starts in a row leave startCount at 2. stop
  // lowers only the armed flag and keeps the count.
  void start() {
    ++startCount_;
    armed_ = true;
    emit changed();
  }
  void stop() {
    armed_ = false;
    emit changed();
  }
  void showDialog() {
    dialogVisible_ = true;
    emit changed();
  }
  void hideDialog() {
    dialogVisible_ = false;
    emit changed();
  }
  void openDestinationFolder() {}
  void openPreview() {}

 signals:
  void changed();
  void settingsChanged();
  void statusChanged(QString status);

 private:
  // Shared by all the preference setters. T is deduced from both arguments, so field and value
  // must have the same type; that is why the reset passes a QString and not a literal.
  template <typename T>
  bool store(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    // The field already holds the new value here, so a slot that reads the getter sees it. A
    // preference change sends both signals, settingsChanged first, whereas arming and the dialog
    // send changed alone.
    emit settingsChanged();
    emit changed();
    return true;
  }

  QString mediaPath_;
  QString cdgPath_;
  QString destinationFolder_;
  QString defaultFormat_ = QStringLiteral("wav");
  bool splitTracks_ = false;
  bool includeDeviceInputs_ = true;
  bool includeAppSources_ = true;
  bool autoStartWithPerformance_ = false;
  bool openFolderAfterStop_ = false;
  bool dialogVisible_ = false;
  bool armed_ = false;
  int startCount_ = 0;
};
