// The CD+G render worker of the karaoke player. Until the player lands it
// keeps only the frame callback and the stop that teardown relies on.
#pragma once

#include <QImage>
#include <QObject>

#include <functional>

class ZarnCdgPlayback : public QObject {
  Q_OBJECT

 public:
  using FrameCallback = std::function<void(const QImage&)>;

  ZarnCdgPlayback(FrameCallback onFrame, QObject* parent = nullptr)
      : QObject(parent), onFrame_(std::move(onFrame)) {}

  // Stops the render worker; a second call does nothing.
  void stopWorker() { stopped_ = true; }
  bool workerStopped() const { return stopped_; }

 private:
  FrameCallback onFrame_;
  bool stopped_ = false;
};
