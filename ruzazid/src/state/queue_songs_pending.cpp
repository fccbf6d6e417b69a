// REMOVE-AT-MERGE: a narrow stand-in for the rotation's duplicate guard and
// queue operation, over the rotation's own helpers, until the rotation's
// members land (they replace this file). It neither remembers a deferred
// request nor loads a song for play-now: it only asks and queues.
#include <QDateTime>

#include "library/duplicate_queue_songs.h"
#include "library/queue_song_operations.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

bool ZarnQtQuickOperatorState::deferDuplicateQueueIfNeeded(const QList<int>& songIds, int singerId, bool, bool,
                                                           bool, const QList<int>&, const QString&) {
  const DuplicateQueueCheck check = findDuplicateQueueSongs(core(), songIds, singerId, safetyMode_);
  if (!check.hasDuplicates) return false;
  status_ = QStringLiteral("Duplicate-song confirmation required");
  emit duplicateQueueConfirmationRequested(check.message);
  emit changed();
  return true;
}

void ZarnQtQuickOperatorState::queueSongIdsForSinger(const QList<int>& songIds, int singerId, bool,
                                                     bool hideLibraryWindow, bool, bool announceSearchQueue,
                                                     const QList<int>& partnerIds, const QString& guestName) {
  if (!singerExists(core(), singerId)) {
    status_ = QStringLiteral("The selected singer is no longer available");
    emit changed();
    return;
  }
  if (!beginTimelineAction()) {
    status_ = QStringLiteral("Session Timeline History is unavailable");
    emit changed();
    return;
  }
  const QueuedSongs queued = enqueueSongsForSinger(
      core(), songIds, singerId, queuedAtTimes_, [] { return QDateTime::currentMSecsSinceEpoch(); }, partnerIds,
      guestName);
  if (queued.queued == 0) {
    cancelTimelineAction();
    status_ = QStringLiteral("Could not queue selected songs");
    emit changed();
    return;
  }
  commitTimelineAction(QStringLiteral("Queue song"));
  status_ = QStringLiteral("Queued %1 song%2").arg(queued.queued).arg(queued.queued == 1 ? "" : "s");
  if (hideLibraryWindow) libraryDialogVisible_ = false;
  refreshPublishedState();
  if (announceSearchQueue && queued.queued == songIds.size()) emit searchQueueSucceeded();
  emit changed();
}

}  // namespace zarn::qtquick
