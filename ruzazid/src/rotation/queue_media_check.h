// Which queued songs have lost their files. The check runs on a worker over
// a copy of the queue rows and answers one issue text per media pair (the
// media path and its CD+G path); the rows then show it under "issue".
#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>

namespace zarn::qtquick {

inline const QString kMissingMediaIssue = QStringLiteral("Missing media");
inline const QString kMissingCdgIssue = QStringLiteral("Missing CDG");

// The media path, one U+0000 and the CD+G path (which may be empty).
QString queueMediaIssueKey(const QString& path, const QString& cdgPath);

// "Missing media", "Missing CDG" or empty. Anything of the name counts as
// there, a folder too; a file on a share that cannot be reached is missing.
QString queueMediaIssue(const QString& path, const QString& cdgPath);

// Every distinct pair of the rows' "path" and "cdgPath" mapped to its issue,
// in row order; stops between rows once `stop` is set and answers what it
// has by then.
QVariantMap checkQueueMedia(const QVariantList& rows, const std::atomic_bool& stop);

}  // namespace zarn::qtquick
