// QR codes for texts given in the image address (image://zarn-qr/ plus the
// percent-encoded text), for the audience overlay and the remote access
// settings. Keeps no state; the engine may call it on its loader thread.
#pragma once

#include <QQuickImageProvider>

namespace zarn::qtquick {

class ZarnQrImageProvider : public QQuickImageProvider {
 public:
  // Wider requests are refused: a QR code needs no more and the pixels would be the engine's.
  static constexpr int kMaximumWidth = 4096;
  static constexpr int kDefaultWidth = 1024;

  ZarnQrImageProvider();
  ~ZarnQrImageProvider() override;

  // A square QR code of the decoded text, the requested width wide (1024 when none);
  // a null image for a text no QR code can hold or a width over the maximum.
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace zarn::qtquick
