/*
 * Queueing with partners or at a given place takes two core calls, and when the second is refused
 * the new entry is removed again. A queued-at time is stored only after both have succeeded.
 * Callers name entries and singers by id, while the core's getters want positions, so the lookups
 * at the end scan for the id each time.
 */
#include "library/queue_song_operations.h"

#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

// The ids are copied into 32-bit integers for the C call, and an empty list or guest is passed as
// null.
bool setPartners(zarn_core* core, int entryId, const QList<int>& partnerIds, const QByteArray& guest) {
  QList<qint32> ids(partnerIds.begin(), partnerIds.end());
  return zarn_core_set_queue_entry_partners(core, entryId, ids.isEmpty() ? nullptr : ids.constData(),
                                            static_cast<qint32>(ids.size()),
                                            guest.isEmpty() ? nullptr : guest.constData()) == 1;
}

}  // namespace

QueuedSongs enqueueSongsForSinger(zarn_core* core, const QList<int>& songIds, int singerId,
                                  QueuedAtTimes& queuedAt, const QueueClock& clock,
                                  const QList<int>& partnerIds, const QString& guestName) {
  QueuedSongs result;
  if (core == nullptr || singerId < 1) return result;
  const QByteArray guest = guestName.toUtf8();
  // The guest goes to the core as a C string, which would end at the NUL and lose the rest of the
  // name.
  if (guest.contains('\0')) return result;
  const bool withPartners = !partnerIds.isEmpty() || !guest.isEmpty();
  for (const int songId : songIds) {
    const int entryId = zarn_core_enqueue_for_singer(core, songId, singerId);
    // A refused song is skipped and the remaining ones are still tried.
    if (entryId < 1) continue;
    if (withPartners && !setPartners(core, entryId, partnerIds, guest)) {
      zarn_core_remove_queue_entry(core, entryId);
      continue;
    }
    queuedAt.insert(entryId, clock());
    // Takes the first entry that succeeded, not the first song: if song 7 is refused and song 8
    // becomes entry 31, this is 31.
    if (result.queued++ == 0) result.firstEntryId = entryId;
  }
  return result;
}

QueueEntryOutcome queueSongBeforeEntry(zarn_core* core, int songId, int singerId, int beforeEntryId,
                                       QueuedAtTimes& queuedAt, const QueueClock& clock) {
  QueueEntryOutcome outcome;
  if (core == nullptr || songId < 1 || singerId < 1 || beforeEntryId < 1) return outcome;
  outcome.entryId = zarn_core_enqueue_for_singer(core, songId, singerId);
  if (outcome.entryId < 1) return outcome;
  if (zarn_core_move_queue_entry_to_singer_before(core, outcome.entryId, singerId, beforeEntryId) == 1) {
    queuedAt.insert(outcome.entryId, clock());
    outcome.done = true;
    return outcome;
  }
  // done stays false here while entryId still names the removed entry, so callers have to go by
  // done.
  zarn_core_remove_queue_entry(core, outcome.entryId);
  forgetQueuedAt(queuedAt, outcome.entryId);
  return outcome;
}

QueueEntryOutcome activateQueueEntryAndRequeue(zarn_core* core, int entryId, int singerId, int songId,
                                               bool requeue, QueuedAtTimes& queuedAt, const QueueClock& clock,
                                               const QueueActivator& activator) {
  QueueEntryOutcome outcome;
  if (core == nullptr || entryId < 1 || singerId < 1 || songId < 1) return outcome;
  // The entry is looked up afresh and must still belong to the same singer and song; otherwise
  // nothing is loaded.
  const int n = queueIndexOfEntry(core, entryId);
  if (n < 0 || zarn_core_queue_entry_singer_id(core, n) != singerId ||
      zarn_core_queue_entry_song_id(core, n) != songId)
    return outcome;
  const bool activated = activator ? activator() : zarn_core_activate_queue_entry(core, entryId) == 1;
  if (!activated) return outcome;
  // Set before the requeue, so a failed requeue still reports a loaded entry, with entryId left at
  // 0.
  outcome.done = true;
  forgetQueuedAt(queuedAt, entryId);
  if (!requeue) return outcome;

  const int newId = zarn_core_enqueue_for_singer(core, songId, singerId);
  if (newId < 1) return outcome;
  QList<int> partnerIds;
  QByteArray guest;
  // Read after the activation, so these are the partners of the performance just loaded. An id of
  // -1 marks the guest and ends the list, as does any other id below 1: slots 12, 15, -1 give
  // partners 12 and 15 plus the guest's name.
  for (int slot = 0; slot < 4; ++slot) {
    const int id = zarn_core_current_partner_id(core, slot);
    if (id == -1) {
      const char* name = zarn_core_current_partner_name(core, slot);
      guest = name == nullptr ? QByteArray() : QByteArray(name);
      break;
    }
    if (id < 1) break;
    partnerIds.append(id);
  }
  if ((!partnerIds.isEmpty() || !guest.isEmpty()) && !setPartners(core, newId, partnerIds, guest)) {
    zarn_core_remove_queue_entry(core, newId);
    return outcome;
  }
  queuedAt.insert(newId, clock());
  outcome.entryId = newId;
  return outcome;
}

// The position holds only until the queue changes, so look it up again after adding, moving or
// removing entries.
int queueIndexOfEntry(zarn_core* core, int entryId) {
  if (core == nullptr || entryId < 1) return -1;
  const int count = zarn_core_queue_count(core);
  for (int n = 0; n < count; ++n)
    if (zarn_core_queue_entry_id(core, n) == entryId) return n;
  return -1;
}

bool isQueueEntryOfSinger(zarn_core* core, int singerId, int entryId) {
  if (singerId < 1) return false;
  const int n = queueIndexOfEntry(core, entryId);
  return n >= 0 && zarn_core_queue_entry_singer_id(core, n) == singerId;
}

int singerIndexOf(zarn_core* core, int singerId) {
  if (core == nullptr || singerId < 1) return -1;
  const int count = zarn_core_singer_count(core);
  for (int n = 0; n < count; ++n)
    if (zarn_core_singer_id(core, n) == singerId) return n;
  return -1;
}

bool singerExists(zarn_core* core, int singerId) { return singerIndexOf(core, singerId) >= 0; }

void forgetQueuedAt(QueuedAtTimes& queuedAt, int entryId) { queuedAt.remove(entryId); }

}  // namespace zarn::qtquick
