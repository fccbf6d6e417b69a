/*
 * Keeps two kinds of request in one record but holds only one at a time, since storing either kind
 * clears the other's fields. Each store also stamps the media path and singer loaded at that
 * moment, and validity is a comparison of that stamp with the current ones. Taking a request does
 * not look at the stamp, so validity has to be asked first.
 */
#include "library/pending_queue_activation.h"

#include <utility>

namespace zarn::qtquick {
namespace {

// Leaves the stamp alone: it serves both kinds, and each store overwrites it.
void clearSongRequest(PendingQueueActivation& pending) {
  pending.songIds.clear();
  pending.singerId = 0;
  pending.hideLibraryWindow = false;
  pending.partnerIds.clear();
  pending.guestName.clear();
}

void clearEntryRequest(PendingQueueActivation& pending) {
  pending.entryId = 0;
  pending.entrySingerId = 0;
  pending.entrySongId = 0;
  pending.entryPlayNow = false;
  pending.singerOrder = {};
}

}  // namespace

void storePendingSongActivation(PendingQueueActivation& pending, const PendingSongActivation& request,
                                const QString& currentMediaPath, int currentSingerId) {
  clearEntryRequest(pending);
  pending.songIds = request.songIds;
  pending.singerId = request.singerId;
  pending.hideLibraryWindow = request.hideLibraryWindow;
  pending.partnerIds = request.partnerIds;
  pending.guestName = request.guestName;
  pending.mediaPathAtRequest = currentMediaPath;
  pending.singerAtRequest = currentSingerId;
}

void storePendingEntryActivation(PendingQueueActivation& pending, const PendingEntryActivation& request,
                                 const QString& currentMediaPath, int currentSingerId) {
  clearSongRequest(pending);
  pending.entryId = request.entryId;
  pending.entrySingerId = request.entrySingerId;
  pending.entrySongId = request.entrySongId;
  pending.entryPlayNow = request.entryPlayNow;
  pending.singerOrder = request.singerOrder;
  pending.mediaPathAtRequest = currentMediaPath;
  pending.singerAtRequest = currentSingerId;
}

bool hasPendingSongActivation(const PendingQueueActivation& pending) {
  // Songs without a singer do not count as a request.
  return !pending.songIds.isEmpty() && pending.singerId > 0;
}

bool hasPendingEntryActivation(const PendingQueueActivation& pending) {
  // A new singer order is enough by itself, with entryId still 0.
  return pending.entryId > 0 || !pending.singerOrder.isEmpty();
}

bool pendingActivationStillValid(const PendingQueueActivation& pending, const QString& currentMediaPath,
                                 int currentSingerId) {
  // The first test matters because an empty record carries an empty path and singer 0, which would
  // match when nothing is loaded.
  return (hasPendingSongActivation(pending) || hasPendingEntryActivation(pending)) &&
         pending.mediaPathAtRequest == currentMediaPath && pending.singerAtRequest == currentSingerId;
}

// Ask for the kind first: taking songs while an entry is held returns an empty request and drops
// the entry.
PendingSongActivation takePendingSongActivation(PendingQueueActivation& pending) {
  PendingSongActivation request{std::move(pending.songIds), pending.singerId, pending.hideLibraryWindow,
                                std::move(pending.partnerIds), std::move(pending.guestName)};
  // Has to follow the moves, as it resets every field and the stamp.
  clearPendingActivation(pending);
  return request;
}

PendingEntryActivation takePendingEntryActivation(PendingQueueActivation& pending) {
  PendingEntryActivation request{pending.entryId, pending.entrySingerId, pending.entrySongId,
                                 pending.entryPlayNow, std::move(pending.singerOrder)};
  clearPendingActivation(pending);
  return request;
}

void clearPendingActivation(PendingQueueActivation& pending) { pending = PendingQueueActivation{}; }

}  // namespace zarn::qtquick
