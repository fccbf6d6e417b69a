#include "audience/audience_image_check.h"

#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

namespace zarn::qtquick {

namespace {

bool decodable(const QString& path) {
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  if (!reader.canRead()) return false;
  // The header's size: a picture too large to decode is refused before the
  // audience window runs out of memory on it.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kAudienceImageMaxSide || size.height() > kAudienceImageMaxSide) return false;
  return static_cast<qint64>(size.width()) * size.height() * 4 <= kAudienceImageMaxBytes;
}

}  // namespace

QVariantMap inspectAudienceImage(const QString& text) {
  const QString trimmed = text.trimmed();
  const QUrl url(trimmed);
  const QString path = url.isLocalFile() ? url.toLocalFile() : trimmed;
  const QFileInfo info(path);
  const QString absolute = path.isEmpty() ? QString() : info.absoluteFilePath();
  const bool valid = !path.isEmpty() && !info.isSymLink() && info.isFile() && info.isReadable() && decodable(absolute);
  return {{QStringLiteral("valid"), valid}, {QStringLiteral("path"), absolute}};
}

}  // namespace zarn::qtquick
