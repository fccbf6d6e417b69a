/*
 * Accepts either a file URL or a plain path, and passes anything not a local file URL through
 * trimmed.
 */
#include "library/local_path_from_url.h"

#include <QUrl>

namespace zarn::qtquick {

QString localPathFromUrlText(const QString& text) {
  const QString trimmed = text.trimmed();
  const QUrl url(trimmed, QUrl::TolerantMode);
  if (url.isValid() && url.isLocalFile()) return url.toLocalFile();
  return trimmed;
}

}  // namespace zarn::qtquick
