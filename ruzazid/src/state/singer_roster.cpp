// The singer roster: adding, renaming and deleting singers. A singer who
// leaves keeps their queued songs in the selected venue's repository, and
// gets them back when the same name is added again.
#include <QDateTime>
#include <QJsonArray>
#include <QSet>

#include "profiles/venue_repository.h"
#include "rotation/singer_identity_key.h"
#include "state/string_from_core_text.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

// Changes the core's singer list inside timeline actions that are cancelled when nothing was
// changed. Deleting turns each leaving singer's queue into a JSON record, filed in the venue
// repository by an identity key made from the name. addSingerWithRestore reads that record, lets
// addSinger do the adding, queues the songs again under the singer's present id and then removes
// the record. Each write to the repository stores a newly captured session document with the
// records put back in, so the records must be read before that write.
const QString kRemovedSingerQueues = QStringLiteral("removedSingerQueues");

// Lowers everything but the first letter of each word, so "mARY McKAY" becomes "Mary Mckay".
// Skipping empty parts guarantees that each part has a first character to read.
QString titleCased(const QString& name) {
  QStringList parts = name.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (QString& part : parts) part[0] = part.at(0).toUpper();
  return parts.join(QLatin1Char(' '));
}

}  // namespace

// An empty object can mean an empty repository or no venue at all; callers that need to tell them
// apart pass found.
QJsonObject ZarnQtQuickOperatorState::selectedVenueRepository(bool* found) const {
  bool located = false;
  const QJsonObject venue = findProfileVenue(djProfiles_, selectedDJProfileId_, selectedVenueId_, &located);
  if (found != nullptr) *found = located;
  return located ? resolveVenueRepository(venue, sharedVenueRepositories_) : QJsonObject();
}

bool ZarnQtQuickOperatorState::storeSelectedVenueRepository(const QJsonObject& repository) {
  const StoredVenueRepository stored =
      storeVenueRepository(djProfiles_, selectedDJProfileId_, selectedVenueId_, repository, sharedVenueRepositories_);
  // Profiles and shared repositories are replaced together or not at all, so the two stay in step
  // with each other.
  if (stored.stored) {
    djProfiles_ = stored.profiles;
    sharedVenueRepositories_ = stored.sharedRepositories;
    rebuildDJProfileRows();
  }
  scheduleSettingsSave(false);
  return stored.stored;
}

// Returns true for a name already in the rotation as well: that singer is selected instead of
// added, and addSingerWithRestore can still give them their saved songs.
bool ZarnQtQuickOperatorState::addSinger(const QString& name) {
  writeSessionTraceEvent(QStringLiteral("singer.add.request"), {{QStringLiteral("count"), singerStateRows_.size()}});
  if (!ensureRotationEditAllowed()) {
    showToast(status_.isEmpty() ? tr("Could not add singer") : status_);
    return false;
  }
  QString wanted = name.simplified();
  if (titleCaseSingerNames_) wanted = titleCased(wanted);
  if (wanted.isEmpty()) return false;

  zarn_core* context = core();
  const QString folded = wanted.toCaseFolded();
  const int count = zarn_core_singer_count(context);
  for (int n = 0; n < count; ++n) {
    const QString existing = stringFromCoreText(zarn_core_singer_name(context, n)).simplified();
    // Case and extra spaces do not make a new singer: " anna  LEE" matches "Anna Lee".
    if (existing.toCaseFolded() != folded) continue;
    selectSingerById(zarn_core_singer_id(context, n));
    status_ = tr("%1 is already in the singer rotation").arg(existing);
    refreshPublishedState();
    writeSessionTraceEvent(QStringLiteral("singer.add.result"), {{QStringLiteral("ok"), false},
                                                                 {QStringLiteral("duplicate"), true},
                                                                 {QStringLiteral("count"), singerStateRows_.size()},
                                                                 {QStringLiteral("selected"), selectedSingerIndex_}});
    return true;
  }

  if (!beginTimelineAction()) {
    status_ = tr("Session Timeline History is unavailable");
    showToast(status_);
    emit changed();
    return false;
  }
  bool added = false;
  // Placed among the singers who were there before.
  const int place = rotationInsertIndex();
  const int id = zarn_core_add_singer(context, wanted.toUtf8().constData());
  if (id < 1) {
    cancelTimelineAction();
    status_ = tr("Could not add singer");
    showToast(status_);
  } else {
    enteredRotationTimes_.insert(id, queueClock()());
    const int last = zarn_core_singer_count(context) - 1;
    // The new singer is taken to stand last, so earlier positions still hold. With four singers
    // before and a place of 1, last is 4 and the newcomer goes ahead of the singer at 1. A place
    // of -1 or 4 needs no move.
    if (place >= 0 && place < last) {
      const int before = zarn_core_singer_id(context, place);
      if (before > 0) zarn_core_move_singer_before(context, id, before);
    }
    // Selected by id only after the move, when the position is final.
    selectSingerById(id);
    commitTimelineAction(tr("Add singer"));
    recordRemoteSinger(wanted);
    status_ = tr("Added singer %1").arg(wanted);
    added = true;
  }
  refreshRotationProjection(false);
  writeSessionTraceEvent(QStringLiteral("singer.add.result"), {{QStringLiteral("ok"), added},
                                                               {QStringLiteral("count"), singerStateRows_.size()},
                                                               {QStringLiteral("selected"), selectedSingerIndex_}});
  // Sent last, when the rows already include the new singer and the selection points at them.
  if (added && autoOpenSongPickerAfterSingerAdd_) emit songSearchRequested();
  return added;
}

// Counts the saved elements without checking that their songs can still be queued, so fewer may
// come back. A missing record reads as an empty array and gives 0.
int ZarnQtQuickOperatorState::restorableSingerQueueCount(const QString& name) const {
  const QString key = singerIdentityKey(name);
  bool found = false;
  const QJsonObject repository = selectedVenueRepository(&found);
  if (key.isEmpty() || !found) return 0;
  return static_cast<int>(
      repository.value(kRemovedSingerQueues).toObject().value(key).toObject().value(QStringLiteral("queue")).toArray().size());
}

// Adds the singer and then either restores the saved queue or, if the host declined, drops the
// record. The record is read before addSinger runs.
void ZarnQtQuickOperatorState::addSingerWithRestore(const QString& name, bool restoreQueuedSongs) {
  const QString key = singerIdentityKey(name);
  bool found = false;
  const QJsonObject repository = key.isEmpty() ? QJsonObject() : selectedVenueRepository(&found);
  const QJsonObject saved =
      found ? repository.value(kRemovedSingerQueues).toObject().value(key).toObject() : QJsonObject();

  const bool autoOpen = autoOpenSongPickerAfterSingerAdd_;
  // addSinger would otherwise open the song picker although the songs are about to come from the
  // record. The setting is put back right after the call, before any return.
  if (restoreQueuedSongs) autoOpenSongPickerAfterSingerAdd_ = false;
  const bool added = addSinger(name);
  autoOpenSongPickerAfterSingerAdd_ = autoOpen;
  if (!added) return;

  QJsonObject removed = repository.value(kRemovedSingerQueues).toObject();
  const bool hadRecord = removed.contains(key);
  removed.remove(key);
  // The document is captured when this is called, not here, so after a restore it already contains
  // the songs queued again.
  const auto storeReduced = [&] {
    QJsonObject fresh = captureEventSessionDocument();
    fresh.insert(kRemovedSingerQueues, removed);
    storeSelectedVenueRepository(fresh);
  };
  const QJsonArray queue = saved.value(QStringLiteral("queue")).toArray();
  if (!restoreQueuedSongs || queue.isEmpty()) {
    if (found && hadRecord) storeReduced();
    return;
  }

  zarn_core* context = core();
  // addSinger reports only success and may have picked an existing singer, so the id is looked up
  // by the same identity key that files the record.
  int singerId = 0;
  const int count = zarn_core_singer_count(context);
  for (int n = 0; n < count && singerId == 0; ++n)
    if (singerIdentityKey(stringFromCoreText(zarn_core_singer_name(context, n))) == key)
      singerId = zarn_core_singer_id(context, n);
  if (singerId < 1) return;

  // addSinger has already committed its own action, so the restored songs form a second, separate
  // step in the timeline.
  if (!beginTimelineAction()) {
    // Nothing was restored, so the record stays for the next attempt.
    status_ = tr("Session Timeline History is unavailable");
    refreshRotationProjection(false);
    return;
  }
  int restored = 0;
  // One time for the whole batch, so all restored entries count as queued at the same moment.
  const qint64 now = queueClock()();
  for (const QJsonValue& value : queue) {
    const QJsonObject element = value.toObject();
    const int songId = element.value(QStringLiteral("songId")).toInt();
    // A missing or non-numeric song id reads as 0. Such an element is passed over and the rest are
    // still restored.
    if (songId < 1) continue;
    const int entryId = zarn_core_enqueue_for_singer(context, songId, singerId);
    if (entryId < 1) continue;
    QList<qint32> partners;
    QByteArray guest;
    for (const QJsonValue& partnerValue : element.value(QStringLiteral("partners")).toArray()) {
      const QJsonObject partner = partnerValue.toObject();
      const int partnerId = partner.value(QStringLiteral("singerId")).toInt();
      // An id of -1 marks a guest known only by name. Other partners must still exist, must not be
      // the singer and stop at four. For singer 12, saved partners -1, 7 and 12 give one guest and
      // the list 7.
      if (partnerId == -1) guest = partner.value(QStringLiteral("singer")).toString().toUtf8();
      else if (partnerId > 0 && partnerId != singerId && singerExists(context, partnerId) && partners.size() < 4)
        partners.append(partnerId);
    }
    if (!partners.isEmpty() || !guest.isEmpty())
      zarn_core_set_queue_entry_partners(context, entryId, partners.isEmpty() ? nullptr : partners.constData(),
                                         static_cast<qint32>(partners.size()),
                                         guest.isEmpty() ? nullptr : guest.constData());
    queuedAtTimes_.insert(entryId, now);
    ++restored;
  }
  if (restored == 0) cancelTimelineAction();
  else commitTimelineAction(tr("Restore singer queue"));
  storeReduced();
  const QString savedName = saved.value(QStringLiteral("name")).toString();
  // All three values go into one arg call, so a name that contains "%1" is not filled in again.
  status_ = tr("Restored %1 queued song%2 for %3")
                .arg(QString::number(restored), restored == 1 ? QString() : QStringLiteral("s"),
                     savedName.isEmpty() ? name : savedName);
  refreshRotationProjection(false);
}

// Only outer spaces are removed; case and inner spacing stay as typed. The id does not change, so
// whatever is stored by id still belongs to the singer.
void ZarnQtQuickOperatorState::renameSinger(int index, const QString& name) {
  if (!ensureRotationEditAllowed()) return;
  zarn_core* context = core();
  if (index < 0 || index >= zarn_core_singer_count(context)) return;
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return;
  if (!beginTimelineActionOrReport()) return;
  if (zarn_core_rename_singer(context, zarn_core_singer_id(context, index), trimmed.toUtf8().constData()) == 1) {
    commitTimelineAction(tr("Rename singer"));
    status_ = tr("Renamed singer");
  } else {
    cancelTimelineAction();
    status_ = tr("Could not rename singer");
  }
  refreshRotationProjection(false);
}

// Turns the position into an id and uses the group path, so a single deletion keeps its record in
// the same way.
void ZarnQtQuickOperatorState::deleteSinger(int index) {
  if (core() != nullptr && index >= 0 && index < zarn_core_singer_count(core()))
    deleteSingers(QVariantList{zarn_core_singer_id(core(), index)});
}

// Checks all the ids, reads names and queues, and only then deletes. The reading comes first
// because the records are built after each singer is gone from the core.
void ZarnQtQuickOperatorState::deleteSingers(const QVariantList& singerIds) {
  if (!ensureRotationEditAllowed() || singerIds.isEmpty()) return;
  zarn_core* context = core();
  QHash<int, QString> names;
  const int singerCount = zarn_core_singer_count(context);
  for (int n = 0; n < singerCount; ++n)
    names.insert(zarn_core_singer_id(context, n), stringFromCoreText(zarn_core_singer_name(context, n)).simplified());
  QList<int> ids;
  QSet<int> seen;
  for (const QVariant& value : singerIds) {
    const int id = value.toInt();
    // One unknown id refuses the whole request before anything changes. Text that is not a number
    // reads as 0 and ends here too.
    if (!names.contains(id)) {
      status_ = tr("Singer selection changed. Select the singers again.");
      emit changed();
      return;
    }
    // Repeats are dropped, so 5, 5, 8 becomes 5, 8. Without this the second 5 would be deleted
    // twice and the final count would not match.
    if (!seen.contains(id)) ids.append(id);
    seen.insert(id);
  }
  if (!beginTimelineActionOrReport()) return;
  // Earlier leavers' records stay: the event's own document holds none.
  // Without a selected venue there is nowhere to keep them.
  bool venueFound = false;
  QJsonObject removed = selectedVenueRepository(&venueFound).value(kRemovedSingerQueues).toObject();

  // Every leaving singer's entries, read in one pass over the queue.
  QHash<int, QList<int>> entryIdsOf;
  QHash<int, QJsonArray> elementsOf;
  const int queued = zarn_core_queue_count(context);
  for (int n = 0; n < queued; ++n) {
    const int singer = zarn_core_queue_entry_singer_id(context, n);
    if (!seen.contains(singer)) continue;
    entryIdsOf[singer].append(zarn_core_queue_entry_id(context, n));
    // Entry ids are needed in any case to clear the queue times; the saved elements only matter
    // when a venue can hold them.
    if (!venueFound) continue;
    QJsonArray partners;
    for (const QVariant& partner :
         appendPerformancePartnerFields(PartnerSource::QueueEntry, n).value(QStringLiteral("partners")).toList())
      partners.append(QJsonObject::fromVariantMap(partner.toMap()));
    // The restore reads songId and partners from this. The singerId here is the old one, and the
    // restore uses the singer's present id instead.
    elementsOf[singer].append(QJsonObject{
        {QStringLiteral("singerId"), singer},
        {QStringLiteral("songId"), zarn_core_queue_entry_song_id(context, n)},
        {QStringLiteral("singer"), stringFromCoreText(zarn_core_queue_entry_singer_name(context, n))},
        {QStringLiteral("partners"), partners}});
  }

  int deleted = 0;
  bool loadedDeleted = false;
  const QString removedAt = QDateTime::fromMSecsSinceEpoch(queueClock()(), Qt::UTC).toString(Qt::ISODateWithMs);
  for (const int id : std::as_const(ids)) {
    // Asked before the deletion, which may change who the current singer is.
    const bool wasCurrent = id == zarn_core_current_singer_id(context);
    // The first refusal ends the loop, but earlier deletions stand. With 5, 8, 9 and 8 refused,
    // singer 5 is gone, 8 and 9 remain, and the status reports an incomplete deletion.
    if (zarn_core_delete_singer(context, id) != 1) break;
    singerStates_.remove(id);
    enteredRotationTimes_.remove(id);
    for (const int entryId : entryIdsOf.value(id)) forgetQueuedAt(queuedAtTimes_, entryId);
    if (wasCurrent) {
      clearLoadedPerformanceFlags();
      loadedDeleted = true;
    }
    const QString key = singerIdentityKey(names.value(id));
    const QJsonArray queue = elementsOf.value(id);
    // A new record replaces an older one under the same key. A singer who leaves with an empty
    // queue writes nothing, so an older record is kept.
    if (!key.isEmpty() && !queue.isEmpty())
      removed.insert(key, QJsonObject{{QStringLiteral("name"), names.value(id)},
                                      {QStringLiteral("queue"), queue},
                                      {QStringLiteral("removedAt"), removedAt}});
    ++deleted;
  }
  if (deleted == 0) {
    cancelTimelineAction();
  } else {
    if (loadedDeleted) {
      // Undo would bring the loaded performance back without its flags:
      // like any other change of the loaded performance, it ends the journal.
      applyReplacementReset(false);
    } else {
      commitTimelineAction(ids.size() == 1 ? tr("Delete singer") : tr("Delete selected singers"));
    }
    // Captured after the loop, so the document no longer holds the deleted singers. Storing also
    // schedules the save, which is why only the other branch asks for it.
    if (venueFound) {
      QJsonObject fresh = captureEventSessionDocument();
      fresh.insert(kRemovedSingerQueues, removed);
      storeSelectedVenueRepository(fresh);
    } else {
      scheduleSettingsSave(false);
    }
  }
  if (deleted == ids.size()) status_ = deleted == 1 ? tr("Deleted singer") : tr("Deleted %1 singers").arg(deleted);
  else status_ = tr("Could not delete all selected singers");
  refreshRotationProjection(false);
}

}  // namespace zarn::qtquick
