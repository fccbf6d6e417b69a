// The portable settings document on disk (its path is the start-up
// settings paths' rule): the bounded read that refuses links, special files
// and anything over 1 MiB, and the write that merges the new document over
// what the file holds and replaces the file in one step. Any thread may call these; writers hold
// `portableSettingsFileMutex`.
#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "startup/settings_paths.h"

namespace zarn::qtquick {

inline constexpr qsizetype kPortableSettingsMaxBytes = 1024 * 1024;

// The file's modification time in milliseconds since the epoch; -1 when
// it does not exist.
qint64 portableSettingsModifiedMs(const QString& path);

// The document object when the path is a regular file (not a link) of 1
// byte to 1 MiB that parses to an object; nothing otherwise.
std::optional<QJsonObject> readPortableSettingsFile(const QString& path);

// Merges `document` over the file's object (when it holds one) and
// replaces the file. {"ok": bool} and, on success, "modified". A link at
// the path is never written; a merged document over 1 MiB is not written.
QVariantMap writePortableSettingsFile(const QString& path, const QJsonObject& document);

// Held around every write of the file in this process.
QMutex& portableSettingsFileMutex();

}  // namespace zarn::qtquick
