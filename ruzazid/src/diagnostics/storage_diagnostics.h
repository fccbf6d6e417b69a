// The free space of the drive that holds the media, for the Diagnostics
// window: read afresh on a worker every time it is asked.
#pragma once

#include <QString>
#include <QVariantMap>

namespace zarn::qtquick {

// {"path", "valid", "available" (bytes this user may still write),
// "total" (bytes)}; a path that does not exist reports whatever the
// volume query makes of it.
QVariantMap readStorageDiagnostics(const QString& path);

}  // namespace zarn::qtquick
