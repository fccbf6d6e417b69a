// Singer order and states: reordering the rotation as the host sees it,
// marking singers Ready, Away or Skipped, and the two small lookups the rows
// and operations share.
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

// Turns a requested change of the rotation into a full list of singer ids and applies it. Both
// move methods start from the displayed order, build the new list and end in applySingerOrder,
// which reorders at once while the top singer stays the same and otherwise goes through queue
// activation, asking for confirmation first if a performance is live. The selection is a position,
// so code that reorders notes the selected id beforehand and looks it up again afterwards. Singer
// states are stored by id and so survive a move.
qint32 playbackStateCode(zarn_core* core) {
  const char* status = zarn_core_playback_status(core);
  if (qstrcmp(status, "playing") == 0) return 1;
  if (qstrcmp(status, "paused") == 0) return 2;
  return 0;
}

}  // namespace

QList<qint32> ZarnQtQuickOperatorState::displayedSingerOrder() const {
  QList<qint32> order;
  order.reserve(singerRows_.size());
  const QString idKey = QStringLiteral("id");
  for (const QVariant& row : singerRows_) order.append(row.toMap().value(idKey).toInt());
  return order;
}

// Sets the index only: no rows are rebuilt and no signal is sent, so callers refresh afterwards.
// An id of 0 or one not found leaves the selection as it was.
void ZarnQtQuickOperatorState::selectSingerById(int singerId) {
  if (core() == nullptr || singerId <= 0) return;
  const int index = singerIndexOf(core(), singerId);
  if (index >= 0) selectedSingerIndex_ = index;
}

// Finds the queue entry that matches the loaded performance, or returns 0 if this singer is not
// the current one, nothing is loaded or no entry fits.
int ZarnQtQuickOperatorState::currentPerformanceQueueId(int singerId) const {
  zarn_core* context = core();
  if (context == nullptr || singerId <= 0 || singerId != zarn_core_current_singer_id(context) ||
      currentPath_.isEmpty())
    return 0;
  const int songId = zarn_core_current_song_id(context);
  // The pending id is tried first because a singer can have the same song queued twice with the
  // same files, and the scan below would return the earlier entry. It counts only while its entry
  // still exists with this singer and song.
  if (pendingTopQueueId_ > 0) {
    const int n = queueIndexOfEntry(context, pendingTopQueueId_);
    if (n >= 0 && zarn_core_queue_entry_singer_id(context, n) == singerId &&
        zarn_core_queue_entry_song_id(context, n) == songId)
      return pendingTopQueueId_;
  }
  const QByteArray cdgPath = QByteArray(zarn_core_current_cdg_path(context));
  const QByteArray path = currentPath_.toUtf8();
  const int count = zarn_core_queue_count(context);
  for (int n = 0; n < count; ++n) {
    if (zarn_core_queue_entry_singer_id(context, n) != singerId || zarn_core_queue_entry_song_id(context, n) != songId)
      continue;
    if (path == zarn_core_queue_entry_path(context, n) && cdgPath == zarn_core_queue_entry_cdg_path(context, n))
      return zarn_core_queue_entry_id(context, n);
  }
  return 0;
}

// Takes a position in the core's order but steps through the displayed one. Only the sign of
// direction matters: with 7, 3, 9 displayed, moving singer 3 by 5 gives 7, 9, 3.
void ZarnQtQuickOperatorState::moveSinger(int index, int direction) {
  if (!ensureRotationEditAllowed()) return;
  if (index < 0 || index >= zarn_core_singer_count(core()) || direction == 0) return;
  const int id = zarn_core_singer_id(core(), index);
  QList<qint32> order = displayedSingerOrder();
  const qsizetype position = order.indexOf(id);
  if (position < 0) return;
  const qsizetype target = direction < 0 ? position - 1 : position + 1;
  if (target < 0 || target >= order.size()) return;
  order.move(position, target);
  applySingerOrder(order, id);
}

void ZarnQtQuickOperatorState::moveSingerBefore(int sourceIndex, int targetIndex) {
  if (!ensureRotationEditAllowed()) return;
  const int count = zarn_core_singer_count(core());
  if (sourceIndex < 0 || sourceIndex >= count) return;
  const int moved = zarn_core_singer_id(core(), sourceIndex);
  // A target outside the rotation becomes 0, which below means "place at the end".
  const int before = targetIndex >= 0 && targetIndex < count ? zarn_core_singer_id(core(), targetIndex) : 0;
  if (moved == before) return;
  QList<qint32> order = displayedSingerOrder();
  if (!order.removeOne(moved)) return;
  if (before == 0) {
    order.append(moved);
  } else {
    // Looked up after the removal, which shifts later positions. Moving 4 before 6 in 4, 5, 6, 7
    // leaves 5, 6, 7, finds 6 at 1 and gives 5, 4, 6, 7.
    const qsizetype at = order.indexOf(before);
    if (at < 0) return;
    order.insert(at, moved);
  }
  applySingerOrder(order, moved);
}

void ZarnQtQuickOperatorState::applySingerOrder(const QList<qint32>& order, int movedSingerId) {
  zarn_core* context = core();
  const QList<qint32> displayed = displayedSingerOrder();
  // A list whose length differs from the core's count comes from rows that are out of step with
  // the core, so it is not applied. An unchanged order stops here too and leaves no step in the
  // timeline.
  if (order.isEmpty() || order == displayed || order.size() != zarn_core_singer_count(context)) return;
  // Records the state the new order was based on, so that it travels with the order even when the
  // host confirms later.
  ZarnPendingSingerOrder pending;
  pending.singerIds = order;
  pending.coreRevision = zarn_core_rotation_revision(context);
  pending.singerId = movedSingerId;
  pending.currentSongId = zarn_core_current_song_id(context);
  pending.currentSingerId = zarn_core_current_singer_id(context);
  pending.playbackState = playbackStateCode(context);
  pending.returnCurrentToQueue = !currentPerformanceCompleted_;

  // With the same singer on top, the order can change without touching the loaded performance.
  if (!displayed.isEmpty() && order.constFirst() == displayed.constFirst()) {
    const int keep = selectedSingerId();
    if (!beginTimelineAction()) return;
    if (zarn_core_apply_singer_order(context, order.constData(), static_cast<qint32>(order.size()),
                                     pending.coreRevision, -1, pending.currentSingerId, pending.currentSongId,
                                     pending.playbackState, pending.returnCurrentToQueue ? 1 : 0) != 1) {
      cancelTimelineAction();
      refreshPublishedState();
      return;
    }
    commitTimelineAction(tr("Move singer"));
    status_ = tr("Moved singer");
    selectSingerById(keep);
    refreshRotationProjection(false);
    emit singerOrderCommitted(movedSingerId);
    return;
  }

  // The new top singer's first queued entry is the one to activate. Both ids stay 0 if that singer
  // has nothing queued.
  const int top = order.constFirst();
  int entryId = 0;
  int songId = 0;
  const int queued = zarn_core_queue_count(context);
  for (int n = 0; n < queued; ++n) {
    if (zarn_core_queue_entry_singer_id(context, n) != top) continue;
    entryId = zarn_core_queue_entry_id(context, n);
    songId = zarn_core_queue_entry_song_id(context, n);
    break;
  }
  // Paused counts as live, just like playing. The order is only stored here; nothing moves until
  // the host confirms.
  if (pending.playbackState != 0 && pending.currentSongId > 0) {
    storePendingEntryActivation(pendingQueueActivation_, {entryId, top, songId, true, pending}, currentPath_,
                                pending.currentSingerId);
    status_ = tr("Confirm changing the live singer");
    emit queueActivationConfirmationRequested(
        entryId > 0 ? tr("Move the singer and start the new top singer? The interrupted performance will return to "
                         "its queue without being marked completed.")
                    : tr("The new top singer has no queued song. Move the singer and stop playback? The interrupted "
                         "performance will return to its queue without being marked completed."));
    emit changed();
    return;
  }
  activateQueueEntryNow(entryId, top, songId, false, pending);
}

void ZarnQtQuickOperatorState::updateSingerState(int index, const QString& state) {
  if (!ensureRotationEditAllowed()) return;
  zarn_core* context = core();
  const int count = zarn_core_singer_count(context);
  if (index < 0 || index >= count) return;
  const QString word = state.trimmed().toLower();
  // Any other word, blank text included, means Ready; " AWAY " becomes Away.
  const QString next = word == QLatin1String("away")      ? QStringLiteral("Away")
                       : word == QLatin1String("skipped") ? QStringLiteral("Skipped")
                                                          : QStringLiteral("Ready");
  const int id = zarn_core_singer_id(context, index);
  const QString name = QString::fromUtf8(zarn_core_singer_name(context, index));
  if (singerStateOf(id) == next) {
    status_ = tr("Singer is already marked %1").arg(next.toLower());
    emit changed();
    return;
  }
  if (!beginTimelineActionOrReport()) return;
  const int keep = selectedSingerId();
  const bool away = next == QLatin1String("Away");
  // The move comes before the state is stored, so a refused move leaves the singer's state
  // unchanged. A singer already at the last position needs no move.
  if (away && index != count - 1 && zarn_core_move_singer_before(context, id, 0) != 1) {
    cancelTimelineAction();
    status_ = tr("Could not move the singer to the bottom of the rotation");
    emit changed();
    return;
  }
  // Stored before the next eligible singer is looked up, so that search runs with the new state in
  // place.
  singerStates_.insert(id, next);
  if (away) {
    // The opening-silence check of the loaded song belongs to the transport;
    // it abandons the check itself when it sees the singer Away while stopped.
    const int nextSinger = keep == id ? nextEligibleSingerId() : 0;
    // If the singer marked Away was selected, the selection passes to the next eligible one.
    // Otherwise the same singer is selected again, since the move may have shifted their position.
    selectSingerById(nextSinger > 0 ? nextSinger : keep);
  }
  commitTimelineAction(away ? tr("Mark singer away") : tr("Set singer state"));
  // "Waiting" exists only in the message: the stored state is still Ready. It is used for a singer
  // with no queued song who is not performing now.
  const bool waiting = next == QLatin1String("Ready") && firstQueueEntryOfSinger(id) == 0 &&
                       !(hasActiveCurrentPerformance() && zarn_core_current_singer_id(context) == id);
  status_ = tr("%1 marked %2").arg(name, waiting ? tr("waiting") : next.toLower());
  scheduleSettingsSave(false);
  refreshRotationProjection(false);
}

}  // namespace zarn::qtquick
