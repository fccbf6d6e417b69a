// The most recent CD+G frame of karaoke playback, served to the interface
// as image://zarn-cdg/live/..., as a 1x1 picture of its background colour
// (background/...) and with that colour made transparent (goal/...).
// Frames arrive on the interface thread; the engine may ask for them on its
// image-loading thread, so the frame sits behind a mutex that is held only
// for the copy.
#pragma once

#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>

namespace zarn::qtquick {

class ZarnCdgImageProvider : public QQuickImageProvider {
 public:
  ZarnCdgImageProvider();
  ~ZarnCdgImageProvider() override;

  void setFrame(QImage frame);
  // Every address then yields a null image, until the next frame.
  void clearFrame();

  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

 private:
  QMutex mutex_;
  QImage frame_;
};

}  // namespace zarn::qtquick
