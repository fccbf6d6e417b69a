// Queue editing: moving, reassigning, readying, removing and clearing queued
// songs, each one Session Timeline action, and the loaded performance kept
// in step when an edit reaches it.
#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

// This asks the core directly and doesn't use playbackStatus_, so the answer is current even in
// the middle of an edit.
bool isStopped(zarn_core* core) { return qstrcmp(zarn_core_playback_status(core), "stopped") == 0; }

// Only exactly 1 takes the singular, so 3 gives "Moved 3 queued songs". The callers deal with zero
// before they get here.
QString countedStatus(int count, const QString& one, const QString& several) {
  return count == 1 ? one : several.arg(count);
}

}  // namespace

// ---- Lookups ----

QueueClock ZarnQtQuickOperatorState::queueClock() const {
  // A clock that has been set takes precedence over system time. Both must count milliseconds,
  // since the results are used alike for queued-at times.
  if (rotationClock_) return rotationClock_;
  return [] { return QDateTime::currentMSecsSinceEpoch(); };
}

// Returns the ids in queue order, whatever order the selection came in. With a queue of 4, 7, 9,
// the input 9, 4, 9, -1 gives 4, 9: duplicates, invalid values and ids no longer queued drop out.
QList<int> ZarnQtQuickOperatorState::orderedQueueIds(const QVariantList& queueIds) const {
  QSet<int> wanted;
  for (const QVariant& value : queueIds) {
    bool ok = false;
    const int id = value.toInt(&ok);
    if (ok && id > 0) wanted.insert(id);
  }
  QList<int> ordered;
  if (wanted.isEmpty() || core() == nullptr) return ordered;
  // One pass over the queue, so a long selection costs no more than a short one.
  const int count = zarn_core_queue_count(core());
  // The loop ends as soon as every wanted id is found. An id that has left the queue makes it run
  // to the end.
  for (int n = 0; n < count && ordered.size() < wanted.size(); ++n) {
    const int id = zarn_core_queue_entry_id(core(), n);
    if (wanted.contains(id)) ordered.append(id);
  }
  return ordered;
}

int ZarnQtQuickOperatorState::queueIndexForEntryId(int entryId) const { return queueIndexOfEntry(core(), entryId); }

// Gives the entry nearest the front for this singer, or 0 when there is none. Callers take it
// before an edit and compare it afterwards.
int ZarnQtQuickOperatorState::firstQueueEntryOfSinger(int singerId) const {
  if (core() == nullptr || singerId < 1) return 0;
  const int count = zarn_core_queue_count(core());
  for (int n = 0; n < count; ++n)
    if (zarn_core_queue_entry_singer_id(core(), n) == singerId) return zarn_core_queue_entry_id(core(), n);
  return 0;
}

// Maps each singer who owns a listed entry to that singer's first entry. It has to be taken before
// the edit. If singer 1 has entries 4 and 6, listing only 6 still gives 1 -> 4.
QHash<int, int> ZarnQtQuickOperatorState::topQueueIdsBySinger(const QList<int>& entryIds) const {
  QHash<int, int> tops;
  if (core() == nullptr || entryIds.isEmpty()) return tops;
  const QSet<int> listed(entryIds.cbegin(), entryIds.cend());
  QSet<int> singers;
  QHash<int, int> firstOfSinger;
  const int count = zarn_core_queue_count(core());
  for (int n = 0; n < count; ++n) {
    const int singer = zarn_core_queue_entry_singer_id(core(), n);
    const int id = zarn_core_queue_entry_id(core(), n);
    // The first entry is noted for every singer met, because a listed entry may come long after
    // its singer's first one.
    if (!firstOfSinger.contains(singer)) firstOfSinger.insert(singer, id);
    if (listed.contains(id)) singers.insert(singer);
  }
  for (const int singer : singers) tops.insert(singer, firstOfSinger.value(singer));
  return tops;
}

// Call this after the core edit, with the first entry read before it. A difference means another
// song now leads this singer's queue.
void ZarnQtQuickOperatorState::followLoadedEntryAfterQueueEdit(int singerId, int firstEntryBefore) {
  zarn_core* context = core();
  // Only the loaded, stopped singer's first song can stand in for the card;
  // testing that first keeps a long edit from reading the queue per singer.
  if (context == nullptr || singerId < 1 || singerId != zarn_core_current_singer_id(context) || !isStopped(context) ||
      currentPerformanceCompleted_)
    return;
  const int now = firstQueueEntryOfSinger(singerId);
  // When the first entry is unchanged, the pending id is left as it was. If the singer has no
  // songs left, now is 0, which clears it.
  if (now != firstEntryBefore) pendingTopQueueId_ = now;
}

void ZarnQtQuickOperatorState::followLoadedEntriesAfterQueueEdit(const QHash<int, int>& firstEntries) {
  for (auto it = firstEntries.cbegin(); it != firstEntries.cend(); ++it)
    followLoadedEntryAfterQueueEdit(it.key(), it.value());
}

qint64 ZarnQtQuickOperatorState::totalQueuedDurationMs() const {
  if (core() == nullptr) return 0;
  qint64 total = 0;
  const int count = zarn_core_queue_count(core());
  for (int n = 0; n < count; ++n) {
    // A path with no known length counts as 0, so the total covers only the songs measured so far.
    const qint64 length = mediaDurations_.value(QString::fromUtf8(zarn_core_queue_entry_path(core(), n)), 0);
    if (length > 0) total += length;
  }
  return total;
}

void ZarnQtQuickOperatorState::setRotationQueueDuration(double seconds) { rotationQueueDurationSeconds_ = seconds; }

QString ZarnQtQuickOperatorState::rotationQueueDurationText() const {
  // Infinite or not-a-number input becomes 0 before the integer cast, where it would be undefined
  // behaviour. Negative values end up as 0 too.
  double rounded = std::round(std::isfinite(rotationQueueDurationSeconds_) ? rotationQueueDurationSeconds_ : 0.0);
  if (rounded < 1) rounded = 0;
  const qint64 total = static_cast<qint64>(rounded);
  // For 3725.4 seconds the total is 3725: 1 hour, then 125 / 60 = 2 minutes, then 3725 % 60 = 5
  // seconds, shown as 01:02:05. The width of 2 is a minimum, so 100 hours takes three digits.
  const qint64 hours = total / 3600;
  const qint64 minutes = (total - hours * 3600) / 60;
  return QStringLiteral("%1:%2:%3")
      .arg(hours, 2, 10, QLatin1Char('0'))
      .arg(minutes, 2, 10, QLatin1Char('0'))
      .arg(total % 60, 2, 10, QLatin1Char('0'));
}

// ---- The loaded performance ----

void ZarnQtQuickOperatorState::applyReplacementReset(bool armed) {
  // Run this only after the core has accepted the new loaded performance. It ends the undo
  // journal, so it must not be used for an edit that should stay undoable.
  resetSessionTimeline();
  pendingTopQueueId_ = 0;
  currentPerformanceArmed_ = armed;
  performanceStarted_ = false;
  currentPerformanceCompleted_ = false;
  playbackPositionMilliseconds_ = 0;
  playbackDurationMilliseconds_ = 0;
  currentMediaReloadPending_ = true;
}

void ZarnQtQuickOperatorState::clearLoadedPerformanceFlags() {
  // Unlike applyReplacementReset(), this leaves the journal alone and also zeroes the audience
  // progress, for the case where nothing stays loaded.
  currentPerformanceArmed_ = false;
  performanceStarted_ = false;
  currentPerformanceCompleted_ = false;
  pendingTopQueueId_ = 0;
  playbackPositionMilliseconds_ = 0;
  playbackDurationMilliseconds_ = 0;
  audiencePlaybackProgress_ = 0;
  currentMediaReloadPending_ = true;
}

// Handles a selection that may include the loaded song's card while playback is stopped. True
// means the request was dealt with here, even if nothing moved. False sends the caller on to the
// ordinary queue move. Directions -1 and 1 are one step, -2 and 2 go to the top and bottom.
bool ZarnQtQuickOperatorState::moveStoppedQueueCardSelection(const QVariantList& queueIds, int direction) {
  zarn_core* context = core();
  if (context == nullptr || !hasActiveCurrentPerformance() || playbackStatus_ != QLatin1String("stopped") ||
      selectedSingerId() < 1 || selectedSingerId() != zarn_core_current_singer_id(context))
    return false;
  QSet<int> given;
  // Ids are taken unfiltered here, unlike in orderedQueueIds(), so that a card with a negative id
  // can be matched.
  for (const QVariant& value : queueIds) given.insert(value.toInt());
  QList<int> coreIds;
  QList<bool> selected;
  bool hasCard = false;
  for (const QVariant& value : std::as_const(selectedSingerQueueRows_)) {
    const QVariantMap row = value.toMap();
    // A row is matched by its action id when it has one and by its plain id otherwise.
    int action = row.value(QStringLiteral("actionQueueId")).toInt();
    if (action < 1) action = row.value(QStringLiteral("id")).toInt();
    const bool card = row.value(QStringLiteral("playing")).toBool();
    hasCard = hasCard || card;
    // The card is held as 0 for now, which makes its place easy to find until its real entry id is
    // filled in below.
    coreIds.append(card ? 0 : row.value(QStringLiteral("id")).toInt());
    selected.append(given.contains(action));
  }
  if (!hasCard) return false;
  const int n = static_cast<int>(coreIds.size());
  // order holds row positions, not ids, so the selected flags can still be looked up after rows
  // have been swapped.
  QList<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  const auto isSelected = [&](int position) { return selected.at(order.at(position)); };
  if (direction == -2 || direction == 2) {
    // The stable partition keeps the order inside both groups. With rows A B C D and B, D
    // selected, -2 gives B D A C and 2 gives A C B D.
    std::stable_partition(order.begin(), order.end(),
                          [&](int row) { return direction == -2 ? selected.at(row) : !selected.at(row); });
  } else if (direction > 0) {
    // Walking up from the bottom moves a selected block as one. With B and C selected in A B C D,
    // C passes D first, then B passes D, giving A D B C. Selected rows already at the end stay
    // there.
    for (int i = n - 2; i >= 0; --i)
      if (isSelected(i) && !isSelected(i + 1)) order.swapItemsAt(i, i + 1);
  } else {
    // This mirrors the downward case, walking from the top so the leading selected row makes room
    // for the next.
    for (int i = 1; i < n; ++i)
      if (isSelected(i) && !isSelected(i - 1)) order.swapItemsAt(i, i - 1);
  }
  QList<qint32> newOrder;
  for (const int row : order) newOrder.append(coreIds.at(row));
  // Nothing to move still counts as handled. Returning false would let the caller move the queue
  // entries without the card.
  if (newOrder == QList<qint32>(coreIds.cbegin(), coreIds.cend())) return true;

  // If the card stays first, the same song remains loaded and the move can be undone. Otherwise
  // another song takes its place, which is a replacement. This has to be worked out while the card
  // is still marked 0.
  const bool cardStaysFirst = newOrder.constFirst() == 0;
  bool actionOpen = false;
  if (cardStaysFirst) {
    if (!beginTimelineAction()) return true;
    actionOpen = true;
  }
  const qint32 cardEntry = zarn_core_current_entry_id(context);
  // The core needs real entry ids, so the placeholder is swapped for the loaded entry's id just
  // before the call.
  for (qint32& id : newOrder)
    if (id == 0) id = cardEntry;
  if (cardEntry < 1 ||
      zarn_core_reorder_current_singer_songs(context, newOrder.constData(), static_cast<qint32>(newOrder.size())) != 1) {
    // Only the card-first case opened a timeline action, so only then is there one to cancel.
    if (actionOpen) cancelTimelineAction();
    status_ = tr("The queue changed. No songs were moved.");
    emit changed();
    return true;
  }
  if (cardStaysFirst) commitTimelineAction(tr("Move queued songs"));
  else applyReplacementReset(true);
  // The replacement branch has already set both values. They are repeated for the committed
  // branch, which doesn't run the reset.
  pendingTopQueueId_ = 0;
  currentPerformanceArmed_ = true;
  status_ = tr("Moved queued songs");
  refreshRotationProjection(false);
  return true;
}

// ---- Single-entry edits ----

void ZarnQtQuickOperatorState::moveQueueEntry(int index, int direction) {
  if (!ensureEventChangeAllowed()) return;
  if (index < 0 || index >= zarn_core_queue_count(core()) || direction == 0) return;
  // The ids are read before the move, because afterwards the same index may belong to another
  // song.
  const int entryId = zarn_core_queue_entry_id(core(), index);
  const int singerId = zarn_core_queue_entry_singer_id(core(), index);
  const int topBefore = firstQueueEntryOfSinger(singerId);
  // The action is opened before the core is changed, and each path below either cancels or commits
  // it. Leaving it open would mix this edit with the next.
  if (!beginTimelineActionOrReport()) return;
  // Only the sign of direction counts, so 5 moves the song one step down, just like 1.
  if (zarn_core_move_queue_entry(core(), entryId, direction < 0 ? -1 : 1) != 1) {
    cancelTimelineAction();
    status_ = tr("Could not move queued song");
  } else {
    followLoadedEntryAfterQueueEdit(singerId, topBefore);
    commitTimelineAction(tr("Move queued song"));
    status_ = tr("Moved queued song");
  }
  refreshRotationProjection(false);
}

void ZarnQtQuickOperatorState::moveQueueEntryBefore(int sourceIndex, int targetIndex) {
  if (!ensureEventChangeAllowed()) return;
  const int count = zarn_core_queue_count(core());
  if (sourceIndex < 0 || sourceIndex >= count) return;
  // A target outside the queue means a drop below the last row: the song goes to the selected
  // singer, with beforeId 0 standing for the end of that singer's songs.
  int targetSinger = selectedSingerId();
  int beforeId = 0;
  if (targetIndex >= 0 && targetIndex < count) {
    beforeId = zarn_core_queue_entry_id(core(), targetIndex);
    targetSinger = zarn_core_queue_entry_singer_id(core(), targetIndex);
  }
  const int entryId = zarn_core_queue_entry_id(core(), sourceIndex);
  // Dropping a song on itself, or with no singer to receive it, ends here before a timeline action
  // is opened.
  if (targetSinger < 1 || beforeId == entryId) return;
  const int topBefore = firstQueueEntryOfSinger(targetSinger);
  if (!beginTimelineActionOrReport()) return;
  if (zarn_core_move_queue_entry_to_singer_before(core(), entryId, targetSinger, beforeId) != 1) {
    cancelTimelineAction();
    status_ = tr("Could not move queued song");
  } else {
    followLoadedEntryAfterQueueEdit(targetSinger, topBefore);
    commitTimelineAction(tr("Move queued song"));
    status_ = tr("Moved queued song");
  }
  refreshRotationProjection(false);
}

void ZarnQtQuickOperatorState::moveQueueEntryToTop(int index) {
  if (!ensureEventChangeAllowed()) return;
  if (index < 0 || index >= zarn_core_queue_count(core())) return;
  const int entryId = zarn_core_queue_entry_id(core(), index);
  const int singerId = zarn_core_queue_entry_singer_id(core(), index);
  // The old first entry has to be read before the move, since this edit is meant to change it.
  const int topBefore = firstQueueEntryOfSinger(singerId);
  if (!beginTimelineActionOrReport()) return;
  if (zarn_core_move_queue_entry_to_top(core(), entryId) != 1) {
    cancelTimelineAction();
    status_ = tr("Could not move queued song");
  } else {
    followLoadedEntryAfterQueueEdit(singerId, topBefore);
    commitTimelineAction(tr("Move queued song to top"));
    status_ = tr("Moved queued song to top");
  }
  refreshRotationProjection(false);
}

void ZarnQtQuickOperatorState::moveQueueEntryToSinger(int index, int singerIndex) {
  if (!ensureEventChangeAllowed()) return;
  if (index < 0 || index >= zarn_core_queue_count(core())) return;
  if (singerIndex < 0 || singerIndex >= zarn_core_singer_count(core())) return;
  const int entryId = zarn_core_queue_entry_id(core(), index);
  const int singerId = zarn_core_singer_id(core(), singerIndex);
  // The name is copied before the edit, so the status message names the singer chosen at the time
  // of the request.
  const QString name = QString::fromUtf8(zarn_core_singer_name(core(), singerIndex));
  if (!beginTimelineActionOrReport()) return;
  // The 0 puts the song after the singer's existing ones, so their next song doesn't change.
  if (zarn_core_move_queue_entry_to_singer_before(core(), entryId, singerId, 0) != 1) {
    cancelTimelineAction();
    status_ = tr("Could not move queued song");
  } else {
    commitTimelineAction(tr("Move queued song to singer"));
    status_ = tr("Moved queued song to %1").arg(name);
  }
  refreshRotationProjection(false);
}

void ZarnQtQuickOperatorState::removeQueueEntry(int index) {
  if (!ensureEventChangeAllowed()) return;
  if (index < 0 || index >= zarn_core_queue_count(core())) return;
  const int entryId = zarn_core_queue_entry_id(core(), index);
  if (!beginTimelineActionOrReport()) return;
  if (zarn_core_remove_queue_entry(core(), entryId) != 1) {
    cancelTimelineAction();
    status_ = tr("Could not remove queued song");
  } else {
    // The queued-at time is dropped only after the core has removed the entry. A failed removal
    // must leave the song's waiting time intact.
    forgetQueuedAt(queuedAtTimes_, entryId);
    commitTimelineAction(tr("Remove queued song"));
    status_ = tr("Removed queued song");
  }
  refreshRotationProjection(false);
}

// ---- List edits ----

// Closes a recorded move of several entries: cancelled when none moved,
// else committed under the singular or plural label.
void ZarnQtQuickOperatorState::finishQueueEntriesMove(int moved, const QHash<int, int>& tops,
                                                      const QStringList& labels, const QStringList& statuses) {
  // A partly successful move is still committed. Only a move in which no entry changed is
  // cancelled, so no empty step lands in the journal.
  if (moved < 1) {
    cancelTimelineAction();
    status_ = tr("Could not move queued songs");
  } else {
    followLoadedEntriesAfterQueueEdit(tops);
    // Index 0 is the singular label and index 1 the plural. Callers must pass both lists in that
    // order.
    commitTimelineAction(labels.value(moved == 1 ? 0 : 1));
    status_ = countedStatus(moved, statuses.value(0), statuses.value(1));
  }
  refreshRotationProjection(false);
}

void ZarnQtQuickOperatorState::moveQueueEntries(const QVariantList& queueIds, int direction) {
  if (!ensureEventChangeAllowed() || direction == 0) return;
  // The card gets the first chance, because a selection including it has to be reordered as one
  // list with the queued songs.
  if (moveStoppedQueueCardSelection(queueIds, direction < 0 ? -1 : 1)) return;
  QList<int> ids = orderedQueueIds(queueIds);
  if (ids.isEmpty()) return;
  // Moving down starts with the last song. For one singer's queue 4, 5, 6 with 4 and 5 selected, 5
  // goes first (4, 6, 5), then 4 (6, 4, 5). In queue order they would only swap with each other
  // and end where they began.
  if (direction > 0) std::reverse(ids.begin(), ids.end());
  const QHash<int, int> tops = topQueueIdsBySinger(ids);
  if (!beginTimelineActionOrReport()) return;
  int moved = 0;
  for (const int id : std::as_const(ids))
    if (zarn_core_move_queue_entry(core(), id, direction < 0 ? -1 : 1) == 1) ++moved;
  finishQueueEntriesMove(moved, tops, {tr("Move queued song"), tr("Move queued songs")},
                         {tr("Moved queued song"), tr("Moved %1 queued songs")});
}

void ZarnQtQuickOperatorState::moveQueueEntriesBefore(const QVariantList& queueIds, int targetIndex) {
  if (!ensureEventChangeAllowed()) return;
  const QList<int> ids = orderedQueueIds(queueIds);
  if (ids.isEmpty()) return;
  int targetSinger = selectedSingerId();
  int beforeId = 0;
  if (targetIndex >= 0 && targetIndex < zarn_core_queue_count(core())) {
    beforeId = zarn_core_queue_entry_id(core(), targetIndex);
    targetSinger = zarn_core_queue_entry_singer_id(core(), targetIndex);
  }
  // A target that is itself being moved gives no fixed point to insert before, so the drop is
  // ignored.
  if (targetSinger < 1 || (beforeId > 0 && ids.contains(beforeId))) return;
  const QHash<int, int> tops = topQueueIdsBySinger(ids);
  if (!beginTimelineActionOrReport()) return;
  int moved = 0;
  // Inserting each song before the same target in queue order keeps their order: 4 before 9, then
  // 5 before 9, gives 4, 5, 9.
  for (const int id : ids)
    if (zarn_core_move_queue_entry_to_singer_before(core(), id, targetSinger, beforeId) == 1) ++moved;
  finishQueueEntriesMove(moved, tops, {tr("Move queued song"), tr("Move queued songs")},
                         {tr("Moved queued song"), tr("Moved %1 queued songs")});
}

void ZarnQtQuickOperatorState::moveQueueEntriesToTop(const QVariantList& queueIds) {
  if (!ensureEventChangeAllowed()) return;
  if (moveStoppedQueueCardSelection(queueIds, -2)) return;
  QList<int> ids = orderedQueueIds(queueIds);
  if (ids.isEmpty()) return;
  // Each song goes to the very top, so the last one processed ends up first. Handling 5 and then 4
  // leaves 4, 5, as they stood.
  std::reverse(ids.begin(), ids.end());
  const QHash<int, int> tops = topQueueIdsBySinger(ids);
  if (!beginTimelineActionOrReport()) return;
  int moved = 0;
  for (const int id : std::as_const(ids))
    if (zarn_core_move_queue_entry_to_top(core(), id) == 1) ++moved;
  finishQueueEntriesMove(moved, tops, {tr("Move queued song to top"), tr("Move queued songs to top")},
                         {tr("Moved queued song to top"), tr("Moved %1 queued songs to top")});
}

void ZarnQtQuickOperatorState::moveQueueEntriesToBottom(const QVariantList& queueIds) {
  if (!ensureEventChangeAllowed()) return;
  if (moveStoppedQueueCardSelection(queueIds, 2)) return;
  const QList<int> ids = orderedQueueIds(queueIds);
  if (ids.isEmpty()) return;
  // The singer of each listed entry, read in the same single pass.
  QHash<int, int> singerOf;
  {
    const QSet<int> listed(ids.cbegin(), ids.cend());
    const int count = zarn_core_queue_count(core());
    for (int n = 0; n < count && singerOf.size() < listed.size(); ++n) {
      const int id = zarn_core_queue_entry_id(core(), n);
      if (listed.contains(id)) singerOf.insert(id, zarn_core_queue_entry_singer_id(core(), n));
    }
  }
  const QHash<int, int> tops = topQueueIdsBySinger(ids);
  if (!beginTimelineActionOrReport()) return;
  int moved = 0;
  // Queue order is right here, unlike for the top: sending 4 and then 5 to the end leaves 4, 5.
  for (const int id : ids) {
    const int singer = singerOf.value(id);
    // An entry missing from the map reads as singer 0 and is skipped. Otherwise each song goes to
    // the end of its own singer's songs, not of the whole queue.
    if (singer > 0 && zarn_core_move_queue_entry_to_singer_before(core(), id, singer, 0) == 1) ++moved;
  }
  finishQueueEntriesMove(moved, tops, {tr("Move queued song to bottom"), tr("Move queued songs to bottom")},
                         {tr("Moved queued song to bottom"), tr("Moved %1 queued songs to bottom")});
}

void ZarnQtQuickOperatorState::removeQueueEntries(const QVariantList& queueIds) {
  if (!ensureEventChangeAllowed()) return;
  bool cardMeant = false;
  // A negative id stands for the loaded card, which isn't a queue entry. orderedQueueIds() drops
  // such ids, so they have to be noticed separately here.
  for (const QVariant& value : queueIds)
    if (value.toDouble() < 0) cardMeant = true;
  const QList<int> ids = orderedQueueIds(queueIds);
  const bool removeCard = cardMeant && !currentPath_.isEmpty();
  if (ids.isEmpty() && !removeCard) return;
  if (!beginTimelineActionOrReport()) return;
  int removed = 0;
  if (removeCard) {
    // A running or paused song is stopped before the loaded performance is cleared from the core.
    if (playbackStatus_ == QLatin1String("playing") || playbackStatus_ == QLatin1String("paused"))
      zarn_core_stop(core());
    zarn_core_clear_current(core());
    clearLoadedPerformanceFlags();
    playbackStartedAt_ = 0;
    // The card counts like a song in the message, so the card and two queued songs report 3
    // removed.
    ++removed;
  }
  for (const int id : ids) {
    if (zarn_core_remove_queue_entry(core(), id) != 1) continue;
    forgetQueuedAt(queuedAtTimes_, id);
    ++removed;
  }
  if (removed < 1) {
    cancelTimelineAction();
    status_ = tr("Could not remove queued songs");
  } else {
    if (removeCard) {
      // Undo would bring the loaded performance back without its flags:
      // like any other change of the loaded performance, it ends the journal.
      applyReplacementReset(false);
    } else {
      // Without the card, the loaded performance is untouched and the whole removal becomes a
      // single undo step.
      commitTimelineAction(removed == 1 ? tr("Remove queued song") : tr("Remove queued songs"));
    }
    status_ = countedStatus(removed, tr("Removed queued song"), tr("Removed %1 queued songs"));
  }
  refreshRotationProjection(false);
}

void ZarnQtQuickOperatorState::clearQueue() {
  if (!ensureEventChangeAllowed()) return;
  if (!beginTimelineActionOrReport()) return;
  zarn_core_clear_queue(core());
  // All queued-at times go together with the queue, since no entry is left for them to describe.
  queuedAtTimes_.clear();
  commitTimelineAction(tr("Clear queue"));
  status_ = tr("Queue cleared");
  refreshRotationProjection(false);
}

void ZarnQtQuickOperatorState::clearSingerQueue(int index) {
  if (!ensureRotationEditAllowed()) return;
  if (index < 0 || index >= zarn_core_singer_count(core())) return;
  const int singerId = zarn_core_singer_id(core(), index);
  // The ids are collected first and removed afterwards. Removing during the scan would shift the
  // later positions and skip songs.
  QList<int> ids;
  const int count = zarn_core_queue_count(core());
  for (int n = 0; n < count; ++n)
    if (zarn_core_queue_entry_singer_id(core(), n) == singerId) ids.append(zarn_core_queue_entry_id(core(), n));
  // An empty queue is reported before a timeline action is opened, so the journal gains no step.
  if (ids.isEmpty()) {
    status_ = tr("Singer has no queued songs");
    emit changed();
    return;
  }
  if (!beginTimelineActionOrReport()) return;
  int removed = 0;
  for (const int id : std::as_const(ids)) {
    if (zarn_core_remove_queue_entry(core(), id) != 1) continue;
    forgetQueuedAt(queuedAtTimes_, id);
    ++removed;
  }
  if (removed < 1) cancelTimelineAction();
  else commitTimelineAction(tr("Clear singer queue"));
  // The second place marker takes the plural ending: 1 gives "Cleared 1 queued song", 3 gives
  // "Cleared 3 queued songs".
  status_ = tr("Cleared %1 queued song%2").arg(removed).arg(removed == 1 ? QString() : QStringLiteral("s"));
  refreshRotationProjection(false);
}

// ---- The loaded performance and the queue ----

bool ZarnQtQuickOperatorState::readyQueuedSong(int index) {
  if (!ensureEventChangeAllowed()) return false;
  zarn_core* context = core();
  // Index -1 means the loaded song itself. It needs no queue edit, only the armed and readied
  // flags, and is accepted only while playback is stopped.
  if (index == -1) {
    if (!hasActiveCurrentPerformance() || !isStopped(context)) return false;
    // A singer who is away can't be made ready, so the operator is told what to do first and the
    // flags stay unchanged.
    if (currentSingerAwayWhileStopped()) {
      showToast(tr("Return the singer to the rotation to ready their song"));
      return false;
    }
    pendingTopQueueId_ = 0;
    currentPerformanceArmed_ = true;
    currentPerformanceReadied_ = true;
    refreshRotationProjection(true);
    showToast(tr("%1 now ready").arg(currentTitle_));
    return true;
  }
  if (index < 0 || index >= zarn_core_queue_count(context)) return false;
  const int entryId = zarn_core_queue_entry_id(context, index);
  const int singerId = zarn_core_queue_entry_singer_id(context, index);
  const int top = firstQueueEntryOfSinger(singerId);
  // The title is copied before the edit, because the index may point to another song by the time
  // the toast is shown.
  const QString title = QString::fromUtf8(zarn_core_queue_entry_title(context, index));
  const bool stopped = isStopped(context);
  // A song already first in its singer's queue needs no change during playback, so only the toast
  // appears. When stopped, even the first song goes through the core, because it then becomes the
  // loaded performance.
  if (entryId != top || stopped) {
    if (!beginTimelineAction()) return false;
    if (zarn_core_ready_queued_song(context, entryId, stopped ? 1 : 0, currentPerformanceCompleted_ ? 0 : 1) != 1) {
      cancelTimelineAction();
      return false;
    }
    followLoadedEntryAfterQueueEdit(singerId, top);
    commitTimelineAction(tr("Swap queued song with top"));
    if (stopped) {
      // When stopped, the song leaves the queue to be loaded, so its waiting time ends. The reset
      // follows the commit, so the open action is closed before the journal is cleared.
      forgetQueuedAt(queuedAtTimes_, entryId);
      applyReplacementReset(true);
    }
    refreshRotationProjection(stopped);
  }
  showToast(tr("%1 now ready").arg(title));
  return true;
}

bool ZarnQtQuickOperatorState::moveStoppedQueueCard(int targetIndex, int singerIndex) {
  if (!ensureEventChangeAllowed()) return false;
  zarn_core* context = core();
  if (!hasActiveCurrentPerformance() || !isStopped(context)) return false;
  // The card stays with its current singer unless a valid singer index is given, so an index of -1
  // simply moves it within that singer's songs.
  int targetSinger = zarn_core_current_singer_id(context);
  if (singerIndex >= 0 && singerIndex < zarn_core_singer_count(context))
    targetSinger = zarn_core_singer_id(context, singerIndex);
  // A target outside the queue leaves beforeId at 0, the end of the chosen singer's songs.
  int beforeId = 0;
  if (targetIndex >= 0 && targetIndex < zarn_core_queue_count(context))
    beforeId = zarn_core_queue_entry_id(context, targetIndex);
  if (zarn_core_move_current_to_singer_before(context, targetSinger, beforeId) != 1) return false;
  // Moving the card away may leave no song loaded, so the performance is armed only if the core
  // still reports a current song. As a replacement, this also ends the undo journal.
  applyReplacementReset(zarn_core_current_song_id(context) > 0);
  refreshRotationProjection(false);
  return true;
}

}  // namespace zarn::qtquick
