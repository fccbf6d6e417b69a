// Queue activation: any queued song becomes the loaded performance, out of
// turn, after a confirmation when media are already loaded. The same step
// loads the new top singer's song when a singer move changes the top.
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

// The macro only marks the literal for translation. The tr() call at the point of use looks it up,
// so it follows the language active then.
const char* kInterruptMessage =
    QT_TRANSLATE_NOOP("ZarnQtQuickOperatorState",
                      "The current performance will return to the front of the queue and will not be marked completed.");

}  // namespace

void ZarnQtQuickOperatorState::activateQueueEntry(int index) { requestQueueActivation(index, false); }

void ZarnQtQuickOperatorState::playQueueEntryNow(int index) { requestQueueActivation(index, true); }

void ZarnQtQuickOperatorState::requestQueueActivation(int index, bool playNow) {
  // The permission check comes before the index is read, so a refused change neither stores a
  // request nor asks a question.
  if (!ensureEventChangeAllowed()) return;
  zarn_core* context = core();
  if (index < 0 || index >= zarn_core_queue_count(context)) return;
  // The index is turned into ids at once, because queue positions can shift while the confirmation
  // question is open.
  const int entryId = zarn_core_queue_entry_id(context, index);
  const int singerId = zarn_core_queue_entry_singer_id(context, index);
  const int songId = zarn_core_queue_entry_song_id(context, index);
  if (!currentPath_.isEmpty()) {
    // The loaded path and current singer are stored with the request. confirmQueueActivation()
    // compares them with the state at that time, so an old Yes can't replace a different
    // performance. The empty last field means no singer order goes along.
    storePendingEntryActivation(pendingQueueActivation_, {entryId, singerId, songId, playNow, {}}, currentPath_,
                                zarn_core_current_singer_id(context));
    status_ = tr("Confirm loading queued song");
    emit queueActivationConfirmationRequested(tr(kInterruptMessage));
    emit changed();
    return;
  }
  // With nothing loaded there is no performance to interrupt, so the entry is activated without a
  // question.
  activateQueueEntryNow(entryId, singerId, songId, playNow, {});
}

void ZarnQtQuickOperatorState::confirmQueueActivation() {
  zarn_core* context = core();
  if (context != nullptr &&
      pendingActivationStillValid(pendingQueueActivation_, currentPath_, zarn_core_current_singer_id(context))) {
    // One pending slot serves two kinds of request: library songs to be queued for a singer, and
    // an entry already in the queue. The kind decides which fields are read.
    if (hasPendingSongActivation(pendingQueueActivation_)) {
      const PendingSongActivation request = takePendingSongActivation(pendingQueueActivation_);
      // The performers chosen with the request come along: confirming must
      // not turn a duet into a solo.
      queueSongIdsForSinger(request.songIds, request.singerId, true, request.hideLibraryWindow, true, false,
                            request.partnerIds, request.guestName);
    } else {
      const PendingEntryActivation request = takePendingEntryActivation(pendingQueueActivation_);
      activateQueueEntryNow(request.entryId, request.entrySingerId, request.entrySongId, request.entryPlayNow,
                            request.singerOrder);
    }
    return;
  }
  // A stale request is cleared as well as refused, so a second Yes can't bring it back.
  clearPendingActivation(pendingQueueActivation_);
  status_ = tr("The queue or current performance changed. Nothing was loaded.");
  emit changed();
}

void ZarnQtQuickOperatorState::cancelQueueActivation() {
  clearPendingActivation(pendingQueueActivation_);
  status_ = tr("Load queued song cancelled");
  emit changed();
}

void ZarnQtQuickOperatorState::activateQueueEntryNow(int queueId, int singerId, int songId, bool playNow,
                                                     const ZarnPendingSingerOrder& order) {
  // The trace is written before the permission check, so refused attempts are recorded too.
  writeSessionTraceEvent(QStringLiteral("playback.load"), {{QStringLiteral("queueId"), queueId},
                                                           {QStringLiteral("singerId"), singerId},
                                                           {QStringLiteral("autoplay"), playNow}});
  if (!ensureEventChangeAllowed()) return;
  zarn_core* context = core();
  // The order carries the revision and the current singer, song and playback state noted when it
  // was made, which lets the core compare them with the present. Only a result of 1 counts as
  // applied.
  const auto applyOrder = [&](int entryToActivate) {
    return zarn_core_apply_singer_order(context, order.singerIds.constData(),
                                        static_cast<qint32>(order.singerIds.size()), order.coreRevision,
                                        entryToActivate, order.currentSingerId, order.currentSongId,
                                        order.playbackState, order.returnCurrentToQueue ? 1 : 0) == 1;
  };
  bool done = false;
  // There are three cases. Without an order, only the entry is activated. With an order and
  // queueId 0, the new top singer has no song, so only the order is applied. With both, the order
  // step is handed to the activation as a callback.
  if (order.isEmpty()) {
    done = activateQueueEntryAndRequeue(context, queueId, singerId, songId, !queueRemovesLoadedSongs_,
                                        queuedAtTimes_, queueClock())
               .done;
  } else if (queueId == 0) {
    done = applyOrder(0);
  } else {
    done = activateQueueEntryAndRequeue(context, queueId, singerId, songId, !queueRemovesLoadedSongs_,
                                        queuedAtTimes_, queueClock(), [&] { return applyOrder(queueId); })
               .done;
  }
  // On failure no flag of the loaded performance has been touched yet, so republishing the core's
  // state is enough.
  if (!done) {
    status_ = tr("The rotation, queue or current performance changed. Nothing was moved or loaded.");
    refreshPublishedState();
    return;
  }
  if (!order.isEmpty()) selectSingerById(order.singerId);
  // From here the loaded performance has changed. The timeline restarts, and position, duration
  // and progress flags are reset so nothing carries over from the previous song.
  resetSessionTimeline();
  pendingTopQueueId_ = 0;
  // An order without an entry loads no song, so the performance is armed only for a real queue id.
  currentPerformanceArmed_ = queueId > 0;
  currentPerformanceStarted_ = false;
  currentPerformanceCompleted_ = false;
  playbackPositionMilliseconds_ = 0;
  playbackDurationMilliseconds_ = 0;
  currentMediaReloadPending_ = true;
  if (playNow) {
    // The id is tested first, so the core is never asked to play when no entry was activated. The
    // started flag is set only when the core accepts.
    if (queueId > 0 && zarn_core_play(context) == 1) {
      currentPerformanceStarted_ = true;
      status_ = tr("Playing queued song");
    } else {
      status_ = tr("Loaded queued song but could not start playback");
    }
  } else {
    status_ = tr("Loaded queued song");
  }
  // This replaces the load message set above, because with queueId 0 there was no song to load.
  if (!order.isEmpty() && queueId == 0) status_ = tr("Top singer is ready. Add a song to continue.");
  refreshRotationProjection(false);
  // The signal follows the refresh, so listeners that read the rotation see the new order.
  if (!order.isEmpty()) emit singerOrderCommitted(order.singerId);
}

}  // namespace zarn::qtquick
