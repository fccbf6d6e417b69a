// Queueing songs for a singer: the duplicate-song guard that asks first in
// Safety Mode, the queueing step every caller ends in, queueing before a
// chosen entry, and the event as a venue repository document.
#include <QJsonArray>
#include <QSet>

#include "library/duplicate_queue_songs.h"
#include "state/string_from_core_text.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/history.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {

// Takes the singer as a position in the singer list and the song as an id. A position out of range
// returns silently, while a song id that can't be found leaves a status for the operator. It asks
// for neither play-now nor partners, so after the duplicate guard it ends as a plain addition to
// the singer's queue.
void ZarnQtQuickOperatorState::queueSongById(int songId, int singerIndex) {
  if (!ensureEventChangeAllowed()) return;
  if (singerIndex < 0 || singerIndex >= zarn_core_singer_count(core())) return;
  if (zarn_core_song_index(core(), songId) < 0) {
    status_ = tr("The song is no longer available");
    emit changed();
    return;
  }
  // The position becomes an id here because a duplicate confirmation can run the request later,
  // when the singer list may have shifted.
  const int singerId = zarn_core_singer_id(core(), singerIndex);
  queueSongIdsUnlessDuplicate({songId}, singerId, false, false, false);
}

void ZarnQtQuickOperatorState::queueSongIdsUnlessDuplicate(const QList<int>& songIds, int singerId, bool playNow,
                                                           bool hideLibraryWindow, bool announceSearchQueue,
                                                           const QList<int>& partnerIds, const QString& guestName) {
  // True means the request was put aside and must not be queued here, or confirming it would add
  // the songs a second time.
  if (deferDuplicateQueueIfNeeded(songIds, singerId, playNow, hideLibraryWindow, announceSearchQueue, partnerIds,
                                  guestName))
    return;
  // The fifth argument is activationConfirmed. It stays false, so a play-now request still asks
  // before it interrupts a loaded song.
  queueSongIdsForSinger(songIds, singerId, playNow, hideLibraryWindow, false, announceSearchQueue, partnerIds,
                        guestName);
}

// Returns false when the caller may go on. Otherwise it keeps the whole request, asks the operator
// and returns true. There is one pending slot, shared with queueSongBefore, so a later deferred
// request replaces an unanswered one.
bool ZarnQtQuickOperatorState::deferDuplicateQueueIfNeeded(const QList<int>& songIds, int singerId, bool playNow,
                                                           bool hideLibraryWindow, bool announceSearchQueue,
                                                           const QList<int>& partnerIds, const QString& guestName) {
  const DuplicateQueueCheck check = findDuplicateQueueSongs(core(), songIds, singerId, safetyMode_);
  if (!check.hasDuplicates) return false;
  // Everything is captured by value because the caller's lists may be gone by the time the
  // operator answers. The action calls the queueing step directly, past the duplicate check, so a
  // confirmed request isn't asked about again; that step still checks the singer and partners
  // afresh.
  pendingDuplicateQueueAction_ = [this, songIds, singerId, playNow, hideLibraryWindow, announceSearchQueue,
                                  partnerIds, guestName] {
    queueSongIdsForSinger(songIds, singerId, playNow, hideLibraryWindow, false, announceSearchQueue, partnerIds,
                          guestName);
  };
  status_ = tr("Duplicate-song confirmation required");
  emit duplicateQueueConfirmationRequested(check.message);
  emit changed();
  return true;
}

void ZarnQtQuickOperatorState::confirmDuplicateQueueAction() {
  // The slot is emptied before the action runs, so a second confirmation finds nothing to do, and
  // a request stored while the action runs isn't wiped afterwards.
  const std::function<void()> action = std::exchange(pendingDuplicateQueueAction_, {});
  if (action) action();
}

void ZarnQtQuickOperatorState::cancelDuplicateQueueAction() {
  pendingDuplicateQueueAction_ = {};
  status_ = tr("Duplicate song was not queued");
  emit changed();
}

bool ZarnQtQuickOperatorState::partnersFitSinger(const QList<int>& partnerIds, const QString& guestName,
                                                 int singerId) const {
  // A guest name counts as one partner unless it is blank, and the limit is four in total. Three
  // ids plus a guest make 4 and pass; four ids plus a guest make 5 and are refused; four ids with
  // a name of only spaces still pass.
  if (partnerIds.size() + (guestName.trimmed().isEmpty() ? 0 : 1) > 4) return false;
  QSet<int> seen;
  for (const int id : partnerIds) {
    // Refuses the singer as their own partner, the same partner twice, and a partner who has left
    // the singer list since being chosen.
    if (id == singerId || seen.contains(id) || !singerExists(core(), id)) return false;
    seen.insert(id);
  }
  return true;
}

// The step that changes the queue. All checks and the play-now question come before the timeline
// action opens, so a refused or postponed request leaves neither queue entries nor an open action
// behind.
void ZarnQtQuickOperatorState::queueSongIdsForSinger(const QList<int>& songIds, int singerId, bool playNow,
                                                     bool hideLibraryWindow, bool activationConfirmed,
                                                     bool announceSearchQueue, const QList<int>& partnerIds,
                                                     const QString& guestName) {
  writeSessionTraceEvent(QStringLiteral("queue.add.request"), {{QStringLiteral("songs"), songIds.size()},
                                                               {QStringLiteral("singerId"), singerId},
                                                               {QStringLiteral("playNow"), playNow}});
  if (!ensureEventChangeAllowed() || songIds.isEmpty()) return;
  zarn_core* context = core();
  if (!singerExists(context, singerId)) {
    status_ = tr("The selected singer is no longer available");
    emit changed();
    return;
  }
  if (!partnersFitSinger(partnerIds, guestName, singerId)) {
    status_ = tr("The selected partners changed. Choose the singers again.");
    emit changed();
    return;
  }
  // Play-now over a loaded song stores the request and asks first; nothing has been queued yet.
  // The loaded path and current singer are stored with it. With no song loaded, or with
  // activationConfirmed set, the request goes straight on.
  if (playNow && !activationConfirmed && !currentPath_.isEmpty()) {
    storePendingSongActivation(pendingQueueActivation_, {songIds, singerId, hideLibraryWindow, partnerIds, guestName},
                               currentPath_, zarn_core_current_singer_id(context));
    status_ = tr("Confirm playing selected song");
    emit queueActivationConfirmationRequested(
        tr("The current performance will return to the front of the queue and will not be marked completed."));
    emit changed();
    return;
  }
  // Once this succeeds, every way out must either commit or cancel the action: cancel when no song
  // was queued, commit otherwise.
  if (!beginTimelineActionOrReport()) return;
  const QueuedSongs queued =
      enqueueSongsForSinger(context, songIds, singerId, queuedAtTimes_, queueClock(), partnerIds, guestName.trimmed());
  // Only a complete failure cancels. If two of three songs are queued, the action is committed and
  // the status reports 2.
  if (queued.queued == 0) {
    cancelTimelineAction();
    status_ = tr("Could not queue selected songs");
    refreshPublishedState();
    return;
  }
  selectedSingerIndex_ = singerIndexOf(context, singerId);
  writeSessionTraceEvent(QStringLiteral("queue.add.result"),
                         {{QStringLiteral("queued"), queued.queued}, {QStringLiteral("singerId"), singerId}});
  // Committed before the activation below, so the queueing action is already closed when the entry
  // is activated.
  commitTimelineAction(queued.queued == 1 ? tr("Queue song") : tr("Queue songs"));
  status_ = tr("Queued %1 song%2").arg(queued.queued).arg(queued.queued == 1 ? QString() : QStringLiteral("s"));
  if (playNow && queued.firstEntryId > 0) {
    // The first entry really queued: a refused first song must not make
    // the activation look for an entry that was never made.
    const int position = queueIndexOfEntry(context, queued.firstEntryId);
    // The entry is found again by its id, since its position depends on the rest of the queue. If
    // it isn't found, the song id passed on is 0.
    const int songId = position >= 0 ? zarn_core_queue_entry_song_id(context, position) : 0;
    activateQueueEntryNow(queued.firstEntryId, singerId, songId, true, {});
  }
  if (hideLibraryWindow) libraryDialogVisible_ = false;
  refreshRotationProjection(false);
  // Signals success only when every requested song was queued: two out of three gives a status but
  // no signal.
  if (announceSearchQueue && queued.queued == songIds.size()) emit searchQueueSucceeded();
}

// The target entry decides the singer, so the song goes to whoever owns the entry at that
// position.
void ZarnQtQuickOperatorState::queueSongBefore(int songId, int targetQueueIndex) {
  if (!ensureEventChangeAllowed()) return;
  zarn_core* context = core();
  if (targetQueueIndex < 0 || targetQueueIndex >= zarn_core_queue_count(context)) return;
  const int singerId = zarn_core_queue_entry_singer_id(context, targetQueueIndex);
  // The entry's id is kept instead of its position, so an answer given after the queue has moved
  // still refers to the entry the operator chose.
  const int beforeId = zarn_core_queue_entry_id(context, targetQueueIndex);
  if (safetyMode_ && isDuplicateQueueSong(context, songId, singerId)) {
    pendingDuplicateQueueAction_ = [this, songId, singerId, beforeId] {
      queueSongIdBeforeNow(songId, singerId, beforeId);
    };
    status_ = tr("Duplicate-song confirmation required");
    emit duplicateQueueConfirmationRequested(
        tr("This song is already queued, loaded, or was recently performed. Queue it here anyway?"));
    emit changed();
    return;
  }
  queueSongIdBeforeNow(songId, singerId, beforeId);
}

void ZarnQtQuickOperatorState::queueSongIdBeforeNow(int songId, int singerId, int beforeEntryId) {
  if (!ensureEventChangeAllowed()) return;
  zarn_core* context = core();
  // The target may have been removed while the duplicate question was open. Without a matching
  // entry of this singer there is no place to insert, so nothing is added.
  if (!isQueueEntryOfSinger(context, singerId, beforeEntryId)) {
    status_ = tr("The queue changed. No song was added.");
    emit changed();
    return;
  }
  if (!beginTimelineActionOrReport()) return;
  // The selected singer changes only when the insertion is done; a refusal cancels the timeline
  // action and leaves the selection alone. Both outcomes reach the refresh below.
  if (queueSongBeforeEntry(context, songId, singerId, beforeEntryId, queuedAtTimes_, queueClock()).done) {
    selectedSingerIndex_ = singerIndexOf(context, singerId);
    commitTimelineAction(tr("Queue song at position"));
    status_ = tr("Queued song at the selected position");
  } else {
    cancelTimelineAction();
    status_ = tr("Could not queue the song at that position");
  }
  refreshRotationProjection(false);
}

void ZarnQtQuickOperatorState::setQueueRemovesLoadedSongs(bool value) {
  // Setting the same value again returns early, so it neither schedules a settings save nor
  // overwrites the status.
  if (value == queueRemovesLoadedSongs_) return;
  queueRemovesLoadedSongs_ = value;
  status_ = value ? tr("Loaded songs are deleted from the singer queue")
                  : tr("Loaded songs are retained in the singer queue");
  scheduleSettingsSave(false);
  emit changed();
}

// Builds the document from the core's present state without changing it, with each list in the
// core's own order. Without a core the result is an empty object; with one, all four keys are
// present even if their lists are empty.
QJsonObject ZarnQtQuickOperatorState::captureEventSessionDocument() const {
  zarn_core* context = core();
  if (context == nullptr) return {};
  QJsonArray singers;
  const int singerCount = zarn_core_singer_count(context);
  for (int n = 0; n < singerCount; ++n)
    singers.append(QJsonObject{{QStringLiteral("id"), zarn_core_singer_id(context, n)},
                               {QStringLiteral("name"), stringFromCoreText(zarn_core_singer_name(context, n))}});
  QJsonArray queue;
  const int queueCount = zarn_core_queue_count(context);
  for (int n = 0; n < queueCount; ++n)
    queue.append(QJsonObject{{QStringLiteral("singerId"), zarn_core_queue_entry_singer_id(context, n)},
                             {QStringLiteral("songId"), zarn_core_queue_entry_song_id(context, n)},
                             {QStringLiteral("singer"),
                              stringFromCoreText(zarn_core_queue_entry_singer_name(context, n))}});
  QJsonArray history;
  const int historyCount = zarn_core_history_count(context);
  for (int n = 0; n < historyCount; ++n)
    history.append(QJsonObject{
        {QStringLiteral("singerId"), zarn_core_history_singer_id(context, n)},
        {QStringLiteral("songId"), zarn_core_history_song_id(context, n)},
        {QStringLiteral("singer"), stringFromCoreText(zarn_core_history_singer_name(context, n))},
        {QStringLiteral("title"), stringFromCoreText(zarn_core_history_title(context, n))},
        {QStringLiteral("artist"), stringFromCoreText(zarn_core_history_artist(context, n))},
        {QStringLiteral("path"), stringFromCoreText(zarn_core_history_path(context, n))},
        {QStringLiteral("playedAt"), zarn_core_history_played_at(context, n)}});
  // The current performance is described by ids alone, unlike a history entry, which also carries
  // its title, artist and path.
  const QJsonObject current{{QStringLiteral("singerId"), zarn_core_current_singer_id(context)},
                            {QStringLiteral("songId"), zarn_core_current_song_id(context)}};
  return QJsonObject{{QStringLiteral("singers"), singers},
                     {QStringLiteral("queue"), queue},
                     {QStringLiteral("current"), current},
                     {QStringLiteral("history"), history}};
}

}  // namespace zarn::qtquick
