// The CD+G render worker of the karaoke player. One thread renders the
// newest frame request against the installed renderer and hands the newest
// finished frame to the GUI thread; requests overtaken by a seek, a sync
// change or a new song are dropped rather than shown late.
#pragma once

#include <QImage>
#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct zarn_cdg_renderer;

namespace zarn::qtquick {

// The largest RGBA frame the interface side accepts.
inline constexpr uint64_t kCdgFrameByteLimit = 67108864;
// A jump forwards beyond this many milliseconds is a discontinuity.
inline constexpr double kCdgJumpMilliseconds = 250.0;

class ZarnCdgPlayback : public QObject {
 public:
  struct Frame {
    QImage image;
    quint64 rendererToken = 0;
    quint64 requestSerial = 0;
    quint64 frameRevision = 0;
    quint64 seekEpoch = 0;
    qint32 frameIndex = 0;
    qint32 inkPixels = 0;
    double renderMilliseconds = 0.0;
  };
  using Renderer = std::shared_ptr<zarn_cdg_renderer>;
  struct RenderJob {
    Renderer renderer;
    quint64 rendererToken = 0;
    quint64 requestSerial = 0;
    quint64 seekEpoch = 0;
    double positionMilliseconds = 0.0;
    qint32 frameIndex = 0;
    double leadFraction = 0.0;
  };
  using FrameCallback = std::function<void(Frame)>;

  // Throws std::system_error when the worker thread cannot start.
  ZarnCdgPlayback(FrameCallback onFrame, QObject* parent = nullptr);
  ~ZarnCdgPlayback() override;

  // Owns the handle; the last owner frees it.
  static Renderer adoptRenderer(zarn_cdg_renderer* renderer);

  void setRenderer(Renderer renderer, quint64 token);
  void clearRenderer();
  void invalidateTimeline();
  bool requestFrame(double positionMilliseconds, qint32 frameIndex, double leadFraction);
  void stopWorker();

  // For tests and diagnostics.
  quint64 seekEpoch() const;
  quint64 renderCount() const;
  bool hasRenderer() const;

 private:
  void runWorker();
  void deliverPendingFrame();

  FrameCallback onFrame_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Renderer renderer_;
  quint64 rendererToken_ = 0;
  quint64 requestSerial_ = 0;
  quint64 seekEpoch_ = 0;
  std::optional<double> lastPosition_;
  std::optional<RenderJob> pendingJob_;
  std::optional<Frame> pendingFrame_;
  bool stopped_ = false;
  bool deliveryPosted_ = false;
  quint64 renders_ = 0;
  std::thread worker_;
};

struct CdgFrameRequestPlan {
  bool changed = false;
  double positionMilliseconds = 0.0;
  qint32 frameIndex = 0;
};
// 30 frame indices a second over the sync-adjusted position.
CdgFrameRequestPlan planCdgFrameRequest(double positionMilliseconds, int syncMilliseconds, int lastFrameIndex);

}  // namespace zarn::qtquick
