/*
 * Holds the latest frame and derives each requested picture from it on demand. A request copies
 * the frame under the lock, then does the pixel work on that copy, so a slow conversion doesn't
 * hold up the next frame. The prefix of the address picks the variant; other addresses get the
 * frame as it is.
 */
#include "image_providers/zarn_cdg_image_provider.h"

#include <QHash>
#include <QMutexLocker>

namespace zarn::qtquick {

namespace {

struct DominantColour {
  QRgb value = 0;
  bool covers = false;
};

// The most frequent opaque-or-translucent pixel value; a tie goes to the
// value that reached the count first. It covers the frame above one half.
DominantColour dominantColour(const QImage& image) {
  QHash<QRgb, qint64> counts;
  DominantColour dominant;
  qint64 best = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Transparent pixels get no count but still belong to the total below, so a mostly
      // transparent frame has no covering colour.
      if (qAlpha(line[x]) == 0) continue;
      const qint64 count = ++counts[line[x]];
      if (count > best) {
        best = count;
        dominant.value = line[x];
      }
    }
  }
  // In a 300x216 frame of 64,800 pixels, a colour needs at least 32,401.
  dominant.covers = best > qint64(image.width()) * image.height() / 2;
  return dominant;
}

}  // namespace

ZarnCdgImageProvider::ZarnCdgImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

ZarnCdgImageProvider::~ZarnCdgImageProvider() = default;

void ZarnCdgImageProvider::setFrame(QImage frame) {
  QMutexLocker lock(&mutex_);
  frame_ = std::move(frame);
}

void ZarnCdgImageProvider::clearFrame() {
  QMutexLocker lock(&mutex_);
  frame_ = QImage();
}

QImage ZarnCdgImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  QImage result;
  {
    QMutexLocker lock(&mutex_);
    result = frame_;
  }
  const bool background = id.startsWith(QLatin1String("background/"));
  const bool goal = id.startsWith(QLatin1String("goal/"));
  if ((background || goal) && !result.isNull()) {
    // The QRgb casts need 32-bit pixels.
    result = result.convertToFormat(QImage::Format_ARGB32);
    const DominantColour dominant = dominantColour(result);
    if (background) {
      // Without a majority colour the top left pixel stands in.
      const QRgb colour = dominant.covers ? dominant.value : result.pixel(0, 0);
      result = QImage(1, 1, QImage::Format_ARGB32);
      result.setPixel(0, 0, colour);
    } else if (dominant.covers) {
      for (int y = 0; y < result.height(); ++y) {
        // scanLine detaches the shared pixels, so the stored frame stays unchanged.
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
          if (line[x] == dominant.value) line[x] = 0;
        }
      }
    }
  }
  // Reports the size before scaling.
  if (size) *size = result.size();
  if (requestedSize.width() > 0 && requestedSize.height() > 0 && !result.isNull()) {
    // Fast scaling blends no neighbours, so no mixed colours appear at the edges.
    result = result.scaled(requestedSize, Qt::KeepAspectRatio, Qt::FastTransformation);
  }
  return result;
}

}  // namespace zarn::qtquick
