#include "rotation/queue_media_check.h"

#include <QStringEncoder>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <vector>

namespace zarn::qtquick {
namespace {

// File names in the encoding of QFile::encodeName, into one buffer used for
// every path: a fresh array per name costs about as much as the stat of a
// name the kernel has cached.
class NativeNames {
 public:
  // The name, NUL-ended, until the next call; null for an empty path.
  const char* operator()(QStringView path) {
    if (path.isEmpty()) return nullptr;
    const qsizetype need = encoder_.requiredSpace(path.size()) + 1;
    if (buffer_.size() < need) buffer_.resize(need);
    char* end = encoder_.appendToBuffer(buffer_.data(), path);
    *end = '\0';
    return buffer_.constData();
  }

 private:
  QStringEncoder encoder_{QStringEncoder::System, QStringConverter::Flag::Stateless};
  QByteArray buffer_;
};

bool nameExists(const char* name) {
  struct stat status {};
  return name != nullptr && ::stat(name, &status) == 0;
}

QString issueOf(const QString& path, const QString& cdgPath, NativeNames& native) {
  if (!nameExists(native(path))) return kMissingMediaIssue;
  if (!cdgPath.isEmpty() && !nameExists(native(cdgPath))) return kMissingCdgIssue;
  return {};
}

}  // namespace

QString queueMediaIssueKey(const QString& path, const QString& cdgPath) { return path + QChar(u'\0') + cdgPath; }

QueueMediaPair queueMediaPair(const QString& path, const QString& cdgPath) {
  return {path, cdgPath, queueMediaIssueKey(path, cdgPath)};
}

QString queueMediaIssue(const QString& path, const QString& cdgPath) {
  NativeNames native;
  return issueOf(path, cdgPath, native);
}

QueueMediaPairs queueMediaPairs(const QVariantList& rows) {
  const QString pathKey = QStringLiteral("path");
  const QString cdgPathKey = QStringLiteral("cdgPath");
  QueueMediaPairs pairs;
  pairs.reserve(rows.size());
  for (const QVariant& value : rows) {
    const QVariantMap row = value.toMap();
    pairs.append(queueMediaPair(row.value(pathKey).toString(), row.value(cdgPathKey).toString()));
  }
  return pairs;
}

QVariantMap checkQueueMedia(const QueueMediaPairs& pairs, const std::atomic_bool& stop) {
  if (stop.load(std::memory_order_relaxed)) return {};
  // The pairs sorted by key once: a pair queued twice sits next to itself,
  // and the answer is built in its own order, each key placed at its end.
  std::vector<const QueueMediaPair*> sorted;
  sorted.reserve(static_cast<std::size_t>(pairs.size()));
  for (const QueueMediaPair& pair : pairs) sorted.push_back(&pair);
  std::sort(sorted.begin(), sorted.end(),
            [](const QueueMediaPair* a, const QueueMediaPair* b) { return a->key < b->key; });
  std::map<QString, QVariant> issues;
  NativeNames native;
  for (const QueueMediaPair* pair : sorted) {
    if (stop.load(std::memory_order_relaxed)) break;
    if (!issues.empty() && issues.rbegin()->first == pair->key) continue;
    issues.emplace_hint(issues.end(), pair->key, issueOf(pair->path, pair->cdgPath, native));
  }
  return QVariantMap(std::move(issues));
}

}  // namespace zarn::qtquick
