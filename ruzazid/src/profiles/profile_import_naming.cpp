#include "profiles/profile_import_naming.h"

namespace zarn::qtquick {

QVariantMap invalidProfilePreview(const QString& message) {
  return QVariantMap{{QStringLiteral("valid"), false}, {QStringLiteral("message"), message}};
}

QString importProfileNameStamp(const QDateTime& moment) {
  return moment.toUTC().toString(QStringLiteral("yyyyMMddHHmmss"));
}

}  // namespace zarn::qtquick
