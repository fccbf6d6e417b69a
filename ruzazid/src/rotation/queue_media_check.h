// Which queued songs have lost their files. The check runs on a worker over
// the queue's media pairs (each row's media path and CD+G path, listed
// where the rows are built) and answers one issue text per distinct pair;
// the rows then show it under "issue".
#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>

namespace zarn::qtquick {

// One queue row's media path and CD+G path (which may be empty), with the
// key its issue goes by (queueMediaIssueKey).
struct QueueMediaPair {
  QString path;
  QString cdgPath;
  QString key;
};
using QueueMediaPairs = QList<QueueMediaPair>;

inline const QString kMissingMediaIssue = QStringLiteral("Missing media");
inline const QString kMissingCdgIssue = QStringLiteral("Missing CDG");

// The media path, one U+0000 and the CD+G path (which may be empty).
QString queueMediaIssueKey(const QString& path, const QString& cdgPath);

QueueMediaPair queueMediaPair(const QString& path, const QString& cdgPath);

// "Missing media", "Missing CDG" or empty. Anything of the name counts as
// there, a folder too; a file on a share that cannot be reached is missing.
QString queueMediaIssue(const QString& path, const QString& cdgPath);

// The rows' "path" and "cdgPath", in row order.
QueueMediaPairs queueMediaPairs(const QVariantList& rows);

// Every distinct pair's key mapped to its issue; the pairs are looked at in
// the order of their keys, each once. Stops between
// two pairs once `stop` is set and answers what it has by then.
QVariantMap checkQueueMedia(const QueueMediaPairs& pairs, const std::atomic_bool& stop);
inline QVariantMap checkQueueMedia(const QVariantList& rows, const std::atomic_bool& stop) {
  return checkQueueMedia(queueMediaPairs(rows), stop);
}

}  // namespace zarn::qtquick
