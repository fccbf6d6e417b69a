/*
 * Decides which rendered CD+G frames may replace the picture on show, and makes a poster image and
 * a cache key for a file's preview. The publication plan is a pure calculation: the caller passes
 * in the frame's measurements and the last revision, and must remember the revision itself. The
 * poster drives a renderer of its own and applies the same size, byte and ink tests.
 */
#include "playback/cdg_frame_publication.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>

#include <memory>

#include "playback/zarn_cdg_playback.h"
#include "zarn/cdg_renderer.h"

namespace zarn::qtquick {

CdgFramePublicationPlan planCdgFramePublication(int width, int height, qint64 byteCount, uint64_t byteLimit,
                                                int inkPixels, bool imageNotNull, bool providerAttached,
                                                uint64_t frameRevision, int64_t lastRevision,
                                                uint64_t rendererToken) {
  CdgFramePublicationPlan plan;
  // Any negative lastRevision counts as changed, and testing it first keeps negative values out of
  // the unsigned cast.
  plan.changed = lastRevision < 0 || frameRevision != static_cast<uint64_t>(lastRevision);
  if (!plan.changed) return plan;
  // The side limit also keeps the int product below in range: 4096 * 4096 * 4 is 67,108,864.
  const bool sized = width >= 1 && width <= 4096 && height >= 1 && height <= 4096;
  plan.expectedBytes = sized ? width * height * 4 : 0;
  // A 300 by 216 frame needs 64800 / 80 = 810 ink pixels.
  plan.publish = imageNotNull && plan.expectedBytes > 0 && byteCount == plan.expectedBytes &&
                 byteLimit >= static_cast<uint64_t>(byteCount) && sized && inkPixels >= (width * height) / 80 &&
                 providerAttached;
  if (plan.publish) {
    // The revision gives each changed picture its own URL, since QML reloads an image only when
    // its source changes.
    plan.url = QStringLiteral("image://zarn-cdg/live/%1/%2").arg(rendererToken).arg(frameRevision);
  }
  return plan;
}

QString cdgPreviewCacheKey(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return path;
  // A path cannot contain U+0000, so the three parts cannot run together.
  const QString separator(QChar(u'\0'));
  return info.absoluteFilePath() + separator + QString::number(info.size()) + separator +
         QString::number(info.lastModified().toMSecsSinceEpoch());
}

QString cdgPosterDataUrl(const QString& path) {
  if (path.isEmpty()) return {};
  std::unique_ptr<zarn_cdg_renderer, void (*)(zarn_cdg_renderer*)> renderer(zarn_cdg_renderer_create(),
                                                                             zarn_cdg_renderer_free);
  if (!renderer || zarn_cdg_renderer_load_file(renderer.get(), path.toUtf8().constData()) != 1) return {};
  QString best;
  int bestInk = -1;
  for (const double seconds : {1.0, 2.5, 4.0, 6.0, 8.0, 10.0, 12.0}) {
    zarn_cdg_renderer* handle = renderer.get();
    if (zarn_cdg_renderer_render_to(handle, seconds) != 1) continue;
    const int width = zarn_cdg_frame_width(handle);
    const int height = zarn_cdg_frame_height(handle);
    const int64_t bytes = zarn_cdg_renderer_pixels_size(handle);
    const uint8_t* pixels = zarn_cdg_renderer_pixels(handle);
    const int ink = zarn_cdg_renderer_ink_pixel_count(handle);
    // Only strictly more ink replaces the best so far, so the earliest time wins a tie.
    if (width < 1 || width > 4096 || height < 1 || height > 4096 || pixels == nullptr ||
        bytes != int64_t{width} * height * 4 || static_cast<uint64_t>(bytes) > kCdgFrameByteLimit ||
        ink < (width * height) / 80 || ink <= bestInk) {
      continue;
    }
    // This QImage constructor borrows the renderer's pixels; copy() gives the image memory of its
    // own.
    const QImage image = QImage(pixels, width, height, width * 4, QImage::Format_RGBA8888).copy();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) continue;
    best = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    bestInk = ink;
  }
  return best;
}

qint64 cdgFrameClockMilliseconds() {
  static const QElapsedTimer clock = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return clock.elapsed();
}

}  // namespace zarn::qtquick
