// The queue media check on the operator state: the queue's media pairs, as
// the rows were built with them, are looked at on the Background lane, one
// check at a time, and its answer is
// laid over the rows as they stand when it arrives (the queue may have
// changed meanwhile). Entries of songs that left the queue stay in the
// table, so a song queued again shows what was last seen at once.
#include "rotation/queue_media_check.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::refreshQueueMediaIssues() {
  // An empty queue has nothing to check: no job, and nothing pending for
  // the updater to wait on.
  if (shuttingDown_.load() || queueMediaCheckPending_ || queueRows_.isEmpty()) return;
  queueMediaCheckPending_ = true;
  const QueueProjectionCache& cache = queueProjectionCache_;
  const QueueMediaPairs pairs =
      queueRows_.isSharedWith(cache.mediaPairsRows) ? cache.mediaPairs : queueMediaPairs(queueRows_);
  const std::atomic_bool* stop = &shuttingDown_;
  runMediaCheck([pairs, stop] { return checkQueueMedia(pairs, *stop); },
                [this](const QVariantMap& result) { applyQueueMediaCheck(result); }, ZarnMediaWorkQueue::Background);
}

void ZarnQtQuickOperatorState::applyQueueMediaCheck(const QVariantMap& result) {
  queueMediaCheckPending_ = false;
  // A refusal or a cancelled check carries no pairs (every pair key holds
  // a U+0000), so every row keeps its issue.
  bool tableChanged = false;
  for (auto it = result.cbegin(); it != result.cend(); ++it) {
    if (!it.key().contains(QChar(u'\0'))) continue;
    const QString issue = it.value().toString();
    auto found = queueMediaIssues_.find(it.key());
    if (found == queueMediaIssues_.end()) {
      queueMediaIssues_.insert(it.key(), issue);
      tableChanged = true;
    } else if (found.value() != issue) {
      found.value() = issue;
      tableChanged = true;
    }
  }
  if (!tableChanged) {
    emit changed();
    return;
  }
  const QString pathKey = QStringLiteral("path");
  const QString cdgPathKey = QStringLiteral("cdgPath");
  const QString issueKey = QStringLiteral("issue");
  QueueProjectionCache& cache = queueProjectionCache_;
  // The rows' memos follow, so the next rebuild keeps these rows; their
  // media pairs stay what they were.
  const bool memosAligned = cache.memos.size() == queueRows_.size();
  const bool pairsCurrent = queueRows_.isSharedWith(cache.mediaPairsRows);
  for (qsizetype n = 0; n < queueRows_.size(); ++n) {
    const QVariantMap current = queueRows_.at(n).toMap();
    const QString issue = queueMediaIssues_.value(
        queueMediaIssueKey(current.value(pathKey).toString(), current.value(cdgPathKey).toString()));
    if (current.value(issueKey).toString() == issue) continue;
    QVariantMap row = current;
    row.insert(issueKey, issue);
    queueRows_[n] = std::move(row);
    if (memosAligned) {
      cache.memos[n].row = queueRows_.at(n);
      cache.memos[n].issue = issue;
    }
  }
  if (memosAligned) cache.queueMediaIssues = queueMediaIssues_;
  if (pairsCurrent) cache.mediaPairsRows = queueRows_;
  ++queueRowsRevision_;
  rebuildSelectedSingerQueueRows();
  emit changed();
}

}  // namespace zarn::qtquick
