// What the DJ profile import answers before it imports: a refusal's
// preview, and the time stamp that names an import of last resort.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace zarn::qtquick {

// {"valid": false, "message": message}.
QVariantMap invalidProfilePreview(const QString& message);

// The moment in UTC as 14 digits: year, month, day, hour (00-23), minute,
// second.
QString importProfileNameStamp(const QDateTime& moment);

}  // namespace zarn::qtquick
