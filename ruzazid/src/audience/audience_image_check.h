// The check every branding image passes before the audience window shows
// it: a readable regular file (not a link) whose content an image reader
// knows, and small enough to decode (at most 16384 pixels a side and Qt's
// 256 MiB image allocation limit), read from the header alone.
#pragma once

#include <QVariantMap>

namespace zarn::qtquick {

inline constexpr int kAudienceImageMaxSide = 16384;
inline constexpr qint64 kAudienceImageMaxBytes = 256ll * 1024 * 1024;

// {"valid": bool, "path": the absolute path}; a file URL names its local path.
QVariantMap inspectAudienceImage(const QString& text);

}  // namespace zarn::qtquick
