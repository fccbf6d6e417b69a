/*
 * Decodes the address into text, encodes it at medium error correction and samples the module grid
 * once per output pixel. Drawing straight at the requested width avoids a later scaling step.
 */
#include "image_providers/zarn_qr_image_provider.h"

#include <QImage>
#include <QUrl>

#include <cstdint>
#include <vector>

#include <qrcodegen.hpp>

namespace zarn::qtquick {

namespace {

// Four modules of white around the code, as readers expect.
constexpr int kQuietZone = 4;

}  // namespace

ZarnQrImageProvider::ZarnQrImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

ZarnQrImageProvider::~ZarnQrImageProvider() = default;

QImage ZarnQrImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  // Only the width counts; a requested height is ignored.
  const int width = requestedSize.width() > 0 ? requestedSize.width() : kDefaultWidth;
  QImage image;
  if (width <= kMaximumWidth) {
    const QByteArray text = QUrl::fromPercentEncoding(id.toUtf8()).toUtf8();
    try {
      // A text with a NUL byte goes in as bytes: the text encoder would stop at it.
      const qrcodegen::QrCode code =
          text.contains('\0') ? qrcodegen::QrCode::encodeBinary(std::vector<std::uint8_t>(text.begin(), text.end()),
                                                                 qrcodegen::QrCode::Ecc::MEDIUM)
                               : qrcodegen::QrCode::encodeText(text.constData(), qrcodegen::QrCode::Ecc::MEDIUM);
      // The smallest code has 21 modules, 29 with the quiet zone on both sides.
      const int modules = code.getSize() + 2 * kQuietZone;
      image = QImage(width, width, QImage::Format_RGB32);
      for (int y = 0; y < width; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Maps a pixel row to a module row: with 29 modules at width 1024, row 512 gives 14, less
        // 4 is module 10. Rows in the quiet zone fall outside the code, where getModule answers
        // false and the pixel turns white.
        const int row = int(qint64(y) * modules / width) - kQuietZone;
        for (int x = 0; x < width; ++x) {
          const int column = int(qint64(x) * modules / width) - kQuietZone;
          line[x] = code.getModule(column, row) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
      }
    } catch (const qrcodegen::data_too_long&) {
      image = QImage();
    }
  }
  if (size) *size = image.size();
  return image;
}

}  // namespace zarn::qtquick
