// What the DJ profile import answers before it imports: a refusal's
// preview, and the time stamp that names an import of last resort.
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QVariantMap>

namespace zarn::qtquick {

// {"valid": false, "message": message}.
QVariantMap invalidProfilePreview(const QString& message);

// The moment in UTC as 14 digits: year, month, day, hour (00-23), minute,
// second.
QString importProfileNameStamp(const QDateTime& moment);

// The name an imported profile is created under: the wanted name cleaned
// (80 characters, no control characters, trimmed; "Imported Profile" when
// nothing is left) when it is free, else the first free of it with " 2" to
// " 999", else "Imported Profile <stamp>". Taken are "default" and every
// stored profile's cleaned name ("DJ Profile" when empty), in any case.
QString importedProfileName(const QString& wantedName, const QJsonArray& storedProfiles, const QString& stamp);

}  // namespace zarn::qtquick
