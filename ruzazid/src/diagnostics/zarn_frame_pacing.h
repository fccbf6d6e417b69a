// Frame pacing of the interface windows during playback. A report is
// written only when a report path is configured, and none can be yet, so
// the windows and the playback flag are only remembered.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

namespace zarn::qtquick {

class ZarnFramePacing : public QObject {
  Q_OBJECT

 public:
  explicit ZarnFramePacing(QObject* parent = nullptr) : QObject(parent) {}

  void trackWindow(QQuickWindow* window) {
    if (window == nullptr || windows_.contains(window)) return;
    windows_.append(window);
  }
  void updateExposure(QQuickWindow*) {}
  void setPlaybackActive(bool active) { playbackActive_ = active; }
  void writeReport() {}

  bool playbackActive() const { return playbackActive_; }
  qsizetype trackedWindowCount() const { return windows_.size(); }

 private:
  QList<QPointer<QQuickWindow>> windows_;
  bool playbackActive_ = false;
};

}  // namespace zarn::qtquick
