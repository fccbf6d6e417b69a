/*
 * Renders CD+G frames on one worker thread and hands them over on the thread this object lives in.
 * requestFrame fills a single job slot, the worker renders the job without holding the mutex, and
 * the result goes into a single frame slot that a queued call empties. Each job carries the
 * renderer, its token and the seek epoch it was asked under. These are compared after rendering,
 * and token and epoch once more at delivery, so a picture from before a jump or a renderer change
 * is dropped.
 */
#include "playback/zarn_cdg_playback.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

#include "zarn/cdg_renderer.h"

namespace zarn::qtquick {

ZarnCdgPlayback::ZarnCdgPlayback(FrameCallback onFrame, QObject* parent)
    : QObject(parent), onFrame_(std::move(onFrame)) {
  worker_ = std::thread([this] { runWorker(); });
}

ZarnCdgPlayback::~ZarnCdgPlayback() { stopWorker(); }

ZarnCdgPlayback::Renderer ZarnCdgPlayback::adoptRenderer(zarn_cdg_renderer* renderer) {
  return Renderer(renderer, [](zarn_cdg_renderer* handle) { zarn_cdg_renderer_free(handle); });
}

void ZarnCdgPlayback::setRenderer(Renderer renderer, quint64 token) {
  {
    std::lock_guard lock(mutex_);
    renderer_ = std::move(renderer);
    rendererToken_ = token;
    // Raising the epoch also drops a job that is being rendered right now, even if the same
    // renderer and token are installed again.
    ++requestSerial_;
    ++seekEpoch_;
    lastPosition_.reset();
    pendingJob_.reset();
    pendingFrame_.reset();
  }
  wake_.notify_one();
}

void ZarnCdgPlayback::clearRenderer() { setRenderer(nullptr, 0); }

void ZarnCdgPlayback::invalidateTimeline() {
  std::lock_guard lock(mutex_);
  ++seekEpoch_;
  lastPosition_.reset();
  pendingJob_.reset();
  pendingFrame_.reset();
}

bool ZarnCdgPlayback::requestFrame(double positionMilliseconds, qint32 frameIndex, double leadFraction) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_ || !renderer_) return false;
    // With a last position of 1000, a request for 1250 still continues the epoch, while 1251 or
    // 999 starts a new one. After a reset there is no last position, so the first request never
    // counts as a jump.
    if (lastPosition_ && (positionMilliseconds < *lastPosition_ ||
                          positionMilliseconds - *lastPosition_ > kCdgJumpMilliseconds)) {
      ++seekEpoch_;
      pendingFrame_.reset();
    }
    lastPosition_ = positionMilliseconds;
    ++requestSerial_;
    // A job the worker has not taken yet is overwritten, so a slow render skips positions instead
    // of queueing them.
    pendingJob_ = RenderJob{renderer_, rendererToken_, requestSerial_, seekEpoch_, positionMilliseconds,
                            frameIndex, leadFraction};
  }
  wake_.notify_one();
  return true;
}

void ZarnCdgPlayback::stopWorker() {
  std::thread worker;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    pendingJob_.reset();
    pendingFrame_.reset();
    renderer_.reset();
    // Moving the thread out lets a second call find nothing to join. The join itself must wait
    // until the mutex is free, because the worker needs it to see stopped_.
    worker = std::move(worker_);
  }
  wake_.notify_all();
  if (worker.joinable()) worker.join();
}

quint64 ZarnCdgPlayback::seekEpoch() const {
  std::lock_guard lock(mutex_);
  return seekEpoch_;
}

quint64 ZarnCdgPlayback::renderCount() const {
  std::lock_guard lock(mutex_);
  return renders_;
}

bool ZarnCdgPlayback::hasRenderer() const {
  std::lock_guard lock(mutex_);
  return renderer_ != nullptr;
}

void ZarnCdgPlayback::runWorker() {
  Renderer current;
  std::optional<quint64> lastRevision;
  QImage cached;
  for (;;) {
    std::unique_lock lock(mutex_);
    // The last condition wakes the worker without a job, so that it lets go of a replaced renderer
    // instead of keeping it alive until the next request.
    wake_.wait(lock, [&] { return stopped_ || pendingJob_ || renderer_ != current; });
    if (stopped_) return;
    if (!pendingJob_) {
      current = renderer_;
      lastRevision.reset();
      cached = QImage();
      continue;
    }
    RenderJob job = std::move(*pendingJob_);
    pendingJob_.reset();
    lock.unlock();

    if (job.renderer != current) {
      current = job.renderer;
      lastRevision.reset();
      cached = QImage();
    }
    QElapsedTimer timer;
    timer.start();
    zarn_cdg_renderer* handle = job.renderer.get();
    if (zarn_cdg_renderer_render_with_lead(handle, job.positionMilliseconds / 1000.0, job.leadFraction) != 1) {
      continue;
    }
    const quint64 revision = zarn_cdg_renderer_frame_revision(handle);
    // An empty lastRevision equals no revision, so the first frame after a renderer change is
    // always converted. Later frames of an unchanged revision share the cached image.
    if (revision != lastRevision) {
      lastRevision = revision;
      cached = QImage();
      const int width = zarn_cdg_frame_width(handle);
      const int height = zarn_cdg_frame_height(handle);
      const int64_t bytes = zarn_cdg_renderer_pixels_size(handle);
      const uint8_t* pixels = zarn_cdg_renderer_pixels(handle);
      // QImage reads the renderer's memory directly, so the size has to match exactly: 300 by 216
      // needs 259200 bytes. copy() then detaches the picture from memory the next render may
      // change. If a check fails, the frame goes on with a null image.
      if (width >= 1 && width <= 4096 && height >= 1 && height <= 4096 && pixels != nullptr &&
          bytes == int64_t{width} * height * 4 && static_cast<uint64_t>(bytes) <= kCdgFrameByteLimit) {
        cached = QImage(pixels, width, height, width * 4, QImage::Format_RGBA8888).copy();
      }
    }
    Frame frame{cached,   job.rendererToken, job.requestSerial, revision, job.seekEpoch, job.frameIndex,
                zarn_cdg_renderer_ink_pixel_count(handle), static_cast<double>(timer.nsecsElapsed()) / 1e6};
    bool post = false;
    lock.lock();
    ++renders_;
    if (!stopped_ && job.renderer == renderer_ && job.rendererToken == rendererToken_ &&
        job.seekEpoch == seekEpoch_) {
      pendingFrame_ = std::move(frame);
      // One queued call is outstanding at most; frames finished before it runs replace the pending
      // one.
      if (!deliveryPosted_) {
        deliveryPosted_ = true;
        post = true;
      }
    }
    lock.unlock();
    job.renderer.reset();
    if (post) QMetaObject::invokeMethod(this, [this] { deliverPendingFrame(); }, Qt::QueuedConnection);
  }
}

void ZarnCdgPlayback::deliverPendingFrame() {
  std::optional<Frame> frame;
  {
    std::lock_guard lock(mutex_);
    // Cleared before the callback, so a frame finished meanwhile posts a new delivery. The
    // callback runs without the mutex and may call requestFrame.
    deliveryPosted_ = false;
    if (pendingFrame_ && pendingFrame_->rendererToken == rendererToken_ && pendingFrame_->seekEpoch == seekEpoch_) {
      frame = std::move(pendingFrame_);
    }
    pendingFrame_.reset();
  }
  if (frame && onFrame_) onFrame_(std::move(*frame));
}

CdgFrameRequestPlan planCdgFrameRequest(double positionMilliseconds, int syncMilliseconds, int lastFrameIndex) {
  // A position of 1000 with a sync of 50 gives 1050 ms and index 31, the floor of 31.5. A position
  // that is not finite becomes 0 and ignores the sync; a negative sum also becomes 0.
  const double raw = std::isfinite(positionMilliseconds) ? static_cast<double>(syncMilliseconds) + positionMilliseconds
                                                         : 0.0;
  CdgFrameRequestPlan plan;
  plan.positionMilliseconds = std::max(raw, 0.0);
  // Hours of media stay far below the limit; the clamp only keeps absurd times defined.
  plan.frameIndex = static_cast<qint32>(std::min(std::floor(plan.positionMilliseconds * 30.0 / 1000.0), 2147483647.0));
  plan.changed = plan.frameIndex != lastFrameIndex;
  return plan;
}

}  // namespace zarn::qtquick
