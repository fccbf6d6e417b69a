// The background-music playlists on the operator state: files and folders
// added after a background check, tracks removed and moved, playlists
// created, renamed, deleted and selected, and shuffling. A check or scan
// remembers the playlist it started for; a completion that finds another
// playlist current applies nothing but its message.
#include <QFileInfo>

#include "library/local_path_from_url.h"
#include "music/filler_file_jobs.h"
#include "music/filler_playlists.h"
#include "music/filler_track_choice.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

namespace {

// Both folder routes show this before their scan is queued; a cancelled scan writes no status of
// its own, so the text can outlive the job.
const QString kScanning = QStringLiteral("Scanning Music folder...");

}  // namespace

// Common last step of a list edit. Callers finish changing filler_ first, since nothing here
// alters the tracks or deck indexes. changed() comes last, so listeners read the stored table, the
// new status line and the synced members together.
void ZarnQtQuickOperatorState::finishFillerListChange(const QString& status) {
  storeCurrentFillerPlaylist();
  syncFillerMembers();
  setFillerStatusLine(status);
  saveSettings(false);
  emit changed();
}

// A folder scan's or file check's answer, for the playlist it started for:
// false, with the message shown, when it was cancelled, failed, or its
// playlist changed meanwhile.
bool ZarnQtQuickOperatorState::fillerAddStillApplies(const QVariantMap& result, const QString& playlistName,
                                                     const QStringList& tracks, bool folder) {
  // Cancellation is tested first and stays silent: no status is written and no signal sent.
  if (result.value(QStringLiteral("cancelled")).toBool()) return false;
  // The presence of the key marks a failure, not its text, so a failure with an empty message
  // still stops the add.
  if (result.contains(QStringLiteral("error"))) {
    status_ = result.value(QStringLiteral("error")).toString();
    emit changed();
    return false;
  }
  // The live name and tracks are read now and compared with those captured when the job was
  // queued, because the user can edit or switch playlists while a scan runs.
  const FillerImportCheck check = checkFillerImportTarget(filler_.playlistName, filler_.tracks, playlistName, tracks, folder);
  if (!check.ok) {
    status_ = check.status;
    emit changed();
    return false;
  }
  return true;
}

// Changes filler_ in memory only; the caller still has to store, sync and save. Deck B's index is
// left alone, which is why the add routes that don't load a deck call prepareNextFillerTrack()
// afterwards.
void ZarnQtQuickOperatorState::applyFillerTrackAddPlan(const FillerTrackAddPlan& plan) {
  filler_.tracks = plan.tracks;
  filler_.deckA.index = plan.deckAIndex;
  if (plan.switchToManual) filler_.mode = QStringLiteral("manual");
}

// Captures only the playlist name, not its tracks. The add is planned against the list as it
// stands on completion, so two files added in quick succession can both land: the second is
// planned on a list that already holds the first.
void ZarnQtQuickOperatorState::addFillerTrack(const QString& path) {
  const QString normalised = localPathFromUrlText(path);
  const QString name = filler_.playlistName;
  runMediaCheck([normalised] { return checkFillerTrackFile(normalised); },
                [this, name](const QVariantMap& result) {
                  // This test runs before the error is looked at, so a result for another playlist
                  // shows no message either. The match is by name, so renaming the playlist during
                  // the check drops the result too.
                  if (filler_.playlistName != name) return;
                  if (result.contains(QStringLiteral("error"))) {
                    status_ = result.value(QStringLiteral("error")).toString();
                    emit changed();
                    return;
                  }
                  const FillerTrackAddPlan plan =
                      planFillerTrackAdd(result.value(QStringLiteral("path")).toString(), filler_.tracks,
                                         filler_.deckA.index, filler_.mode == QLatin1String("off"));
                  // A refused track changes only the status; nothing is stored or saved.
                  if (!plan.added) {
                    status_ = plan.status;
                    emit changed();
                    return;
                  }
                  // The plan is applied before the next track is prepared, so that choice is made
                  // with the new tracks and deck A index in place.
                  applyFillerTrackAddPlan(plan);
                  prepareNextFillerTrack();
                  finishFillerListChange(QStringLiteral("Added Music track"));
                },
                ZarnMediaWorkQueue::Background);
}

void ZarnQtQuickOperatorState::addFillerFolder(const QString& path) {
  if (shuttingDown_.load()) return;
  const QString folder = localPathFromUrlText(path);
  const QString name = filler_.playlistName;
  const QStringList tracks = filler_.tracks;
  status_ = kScanning;
  emit changed();
  // The flag is shared: the scan lambda and the queue each hold a copy, which keeps it alive after
  // this function returns. Setting it to true asks the scan to stop.
  const MediaCancelFlag flag = std::make_shared<std::atomic_bool>(false);
  runMediaCheck([folder, flag] { return scanFillerFolder(folder, *flag); },
                [this, name, tracks](const QVariantMap& result) {
                  if (!fillerAddStillApplies(result, name, tracks, true)) return;
                  // The plan is built from the live list and mode, not the captured copies, which
                  // serve only the check above. plan.added is not tested here: the plan's status
                  // is shown whatever the scan found.
                  const FillerTrackAddPlan plan =
                      planFillerTracksAppend(result.value(QStringLiteral("tracks")).toStringList(), filler_.tracks,
                                             filler_.deckA.index, filler_.mode == QLatin1String("off"));
                  applyFillerTrackAddPlan(plan);
                  prepareNextFillerTrack();
                  finishFillerListChange(plan.status);
                },
                ZarnMediaWorkQueue::Background, flag);
}

// A path that does not exist is not a directory to QFileInfo, so it takes the file route and gets
// its answer from that background check. Either route converts the text a second time, so
// localPathFromUrlText() must leave a plain local path unchanged.
void ZarnQtQuickOperatorState::addFillerPath(const QString& path) {
  const QString normalised = localPathFromUrlText(path);
  const QFileInfo info(normalised);
  if (info.isDir())
    addFillerFolder(info.absoluteFilePath());
  else
    addFillerTrack(normalised);
}

void ZarnQtQuickOperatorState::addFillerPathToDeck(const QString& path, bool deckA) {
  const QString normalised = localPathFromUrlText(path);
  const QString name = filler_.playlistName;
  const QStringList tracks = filler_.tracks;
  // Decided once and captured, so the worker, the validity check and the completion all take the
  // same branch even if the path changes on disk in between.
  const bool folder = QFileInfo(normalised).isDir();
  const MediaCancelFlag flag = std::make_shared<std::atomic_bool>(false);
  if (folder) {
    status_ = kScanning;
    emit changed();
  }
  runMediaCheck(
      [normalised, folder, flag] {
        // Only the folder scan is handed the flag to poll; the single-file check runs without it.
        return folder ? scanFillerFolder(QFileInfo(normalised).absoluteFilePath(), *flag)
                      : checkFillerTrackFile(normalised);
      },
      [this, name, tracks, deckA, folder](const QVariantMap& result) {
        if (!fillerAddStillApplies(result, name, tracks, folder)) return;
        const bool modeIsOff = filler_.mode == QLatin1String("off");
        if (folder) {
          // The whole folder joins the playlist; the deck gets its first new track.
          const FillerTrackAddPlan plan = planFillerTracksAppend(result.value(QStringLiteral("tracks")).toStringList(),
                                                                 filler_.tracks, filler_.deckA.index, modeIsOff);
          // With nothing new there is no track to hand to the deck, so the deck keeps what it
          // holds.
          if (!plan.added) {
            status_ = QStringLiteral("No new Music tracks found");
            emit changed();
            return;
          }
          // The list must be replaced before the deck loads, because plan.index is a position in
          // the new list. With three tracks before the add, an index of 3 is valid only after this
          // assignment.
          applyFillerTrackAddPlan(plan);
          storeCurrentFillerPlaylist();
          syncFillerMembers();
          saveSettings(false);
          loadFillerTrackToDeck(plan.index, deckA);
          // The list changed even when the deck keeps what it holds.
          emit changed();
          return;
        }
        const FillerTrackAddPlan plan = planFillerDeckImportTrack(result.value(QStringLiteral("path")).toString(),
                                                                  filler_.tracks, filler_.deckA.index, modeIsOff);
        // A full list ends the import here, so the deck is not loaded either.
        if (plan.full) {
          status_ = plan.status;
          emit changed();
          return;
        }
        // When the plan neither refuses nor adds, the list stays as it is and the deck is still
        // loaded from plan.index. Deck A's index is not taken from the plan, unlike in
        // applyFillerTrackAddPlan(), since the target may be deck B.
        if (plan.added) {
          filler_.tracks = plan.tracks;
          if (plan.switchToManual) filler_.mode = QStringLiteral("manual");
          storeCurrentFillerPlaylist();
          syncFillerMembers();
        }
        loadFillerTrackToDeck(plan.index, deckA);
        if (plan.added) emit changed();
      },
      ZarnMediaWorkQueue::Background, flag);
}

void ZarnQtQuickOperatorState::removeFillerPositions(const QVariantList& indexes, bool single) {
  const FillerTrackRemovalPlan plan = planFillerTrackRemoval(indexes, static_cast<int>(filler_.tracks.size()),
                                                             filler_.deckA.index, filler_.deckB.index);
  if (!plan.changed) return;
  // The decks stop while their indexes still match the list; the removals below shift positions.
  if (plan.deckLostTrack) stopFillerDecks();
  // Positions must come highest first, since each removal shifts the later tracks down. To drop 1
  // and 3 of five tracks, 3 goes first; the other way round, old track 3 would already sit at 2
  // and removeAt(3) would take old track 4.
  for (int position : plan.removedPositions) filler_.tracks.removeAt(position);
  // A negative replacement index means deck A gets no substitute and takes the plan's adjusted
  // index instead.
  const bool replaced = plan.replacementDeckAIndex >= 0;
  filler_.deckA.index = replaced ? plan.replacementDeckAIndex : plan.deckAIndex;
  filler_.deckB.index = plan.deckBIndex;
  // The two callers differ: a single removal prepares a next track only when deck A was given a
  // replacement, a multiple removal only when deck B is left without a track (index below 0).
  if (single ? replaced : filler_.deckB.index < 0) prepareNextFillerTrack();
  finishFillerListChange(plan.status);
}

void ZarnQtQuickOperatorState::removeFillerTrack(int index) { removeFillerPositions({index}, true); }
void ZarnQtQuickOperatorState::removeFillerTracks(const QVariantList& indexes) {
  removeFillerPositions(indexes, false);
}

void ZarnQtQuickOperatorState::moveFillerTrack(int index, int direction) {
  const FillerTrackMovePlan plan = planFillerTrackMove(index, direction, static_cast<int>(filler_.tracks.size()),
                                                       filler_.deckA.index, filler_.deckB.index);
  if (!plan.changed) return;
  // Decks keep playing through a move, so their indexes must follow their tracks. Moving 2 to 1
  // pushes the old track 1 to position 2, and a deck that pointed at 1 has to point at 2.
  filler_.tracks.move(plan.from, plan.to);
  filler_.deckA.index = plan.deckAIndex;
  filler_.deckB.index = plan.deckBIndex;
  finishFillerListChange(QStringLiteral("Moved Music track"));
}

void ZarnQtQuickOperatorState::createFillerPlaylist(const QString& name) {
  // The current name and tracks go into the plan, whose playlists replace the whole table below;
  // unlike selectFillerPlaylist(), nothing is stored separately before the switch.
  const FillerPlaylistPlan plan = planFillerPlaylistCreate(normalizeFillerPlaylistName(name), filler_.playlistName,
                                                           filler_.tracks, filler_.playlists);
  if (!plan.changed) return;
  stopFillerDecks();
  filler_.playlists = plan.playlists;
  filler_.playlistName = plan.name;
  filler_.tracks = plan.tracks;
  filler_.deckA.index = plan.deckAIndex;
  // A name already in the table opens that playlist, so deck B needs a next track; for a new one,
  // -1 leaves deck B empty.
  if (plan.existed) {
    prepareNextFillerTrack();
  } else {
    filler_.deckB.index = -1;
  }
  shuffleFillerPlaylistIfNeeded();
  finishFillerListChange(plan.status);
}

void ZarnQtQuickOperatorState::renameFillerPlaylist(const QString& name) {
  const QString oldName = filler_.playlistName;
  const FillerPlaylistPlan plan =
      planFillerPlaylistRename(normalizeFillerPlaylistName(name), oldName, filler_.tracks, filler_.playlists);
  if (!plan.changed) {
    if (!plan.status.isEmpty()) {
      status_ = plan.status;
      emit changed();
    }
    return;
  }
  // The saved order moves to the new name along with the playlist. Left under the old name, it
  // would be missed when shuffle is turned off, and the next shuffle check would save the already
  // shuffled order as the original.
  if (filler_.unshuffledPlaylists.contains(oldName))
    filler_.unshuffledPlaylists.insert(plan.name, filler_.unshuffledPlaylists.take(oldName));
  filler_.playlists = plan.playlists;
  filler_.playlistName = plan.name;
  filler_.tracks = plan.tracks;
  finishFillerListChange(plan.status);
}

void ZarnQtQuickOperatorState::deleteFillerPlaylist() {
  const QString deleted = filler_.playlistName;
  const FillerPlaylistPlan plan = planFillerPlaylistDelete(deleted, filler_.playlists);
  stopFillerDecks();
  filler_.playlists = plan.playlists;
  // Without this, a later playlist given the same name would count as already shuffled and would
  // inherit the deleted one's order.
  filler_.unshuffledPlaylists.remove(deleted);
  filler_.playlistName = plan.name;
  filler_.tracks = plan.tracks;
  filler_.deckA.index = plan.deckAIndex;
  // Chosen after deck A's index is set, because the pick takes that index as input; deck B's old
  // position and duration belong to the deleted list's track and are zeroed.
  filler_.deckB.index = pickNextFillerTrack(filler_.tracks, filler_.consumedB, filler_.deckA.index);
  filler_.deckB.positionMilliseconds = filler_.deckB.durationMilliseconds = 0;
  shuffleFillerPlaylistIfNeeded();
  finishFillerListChange(plan.status);
}

void ZarnQtQuickOperatorState::selectFillerPlaylist(const QString& name) {
  const QString normalised = normalizeFillerPlaylistName(name);
  if (!filler_.playlists.contains(normalised)) return;
  // The planner sees only the table, so the current list has to be stored there before another is
  // read out.
  storeCurrentFillerPlaylist();
  const FillerPlaylistPlan plan = planFillerPlaylistSelect(normalised, filler_.playlists);
  // Even without a switch the store above has replaced the table, so the members are synced, but
  // no status is set and no deck stops.
  if (!plan.changed) {
    syncFillerMembers();
    return;
  }
  stopFillerDecks();
  filler_.playlistName = plan.name;
  filler_.tracks = plan.tracks;
  filler_.deckA.index = plan.deckAIndex;
  prepareNextFillerTrack();
  shuffleFillerPlaylistIfNeeded();
  finishFillerListChange(plan.status);
}

// An entry in unshuffledPlaylists doubles as the mark that a playlist is already shuffled, so
// coming back to it keeps its shuffled order. The original order must be saved before the tracks
// are replaced. Callers set both deck indexes first, because they are passed in and rewritten
// here.
void ZarnQtQuickOperatorState::shuffleFillerPlaylistIfNeeded() {
  if (!filler_.shuffle || filler_.unshuffledPlaylists.contains(filler_.playlistName)) return;
  filler_.unshuffledPlaylists.insert(filler_.playlistName, filler_.tracks);
  const FillerReorderPlan plan =
      shuffleFillerTracks(filler_.tracks, filler_.deckA.index, filler_.deckB.index, systemFillerRandomSource());
  filler_.tracks = plan.tracks;
  filler_.deckA.index = plan.deckAIndex;
  filler_.deckB.index = plan.deckBIndex;
}

void ZarnQtQuickOperatorState::setFillerShuffle(bool value) {
  if (filler_.shuffle == value) return;
  storeCurrentFillerPlaylist();
  filler_.shuffle = fillerShuffle_ = value;
  if (value) {
    // Emptying the table makes every playlist due for a shuffle. Only the current one is shuffled
    // now; the others follow when they are opened.
    filler_.unshuffledPlaylists.clear();
    shuffleFillerPlaylistIfNeeded();
  } else {
    // Without a saved order the current one stands in for it. The live tracks are passed as well,
    // since the list may have gained or lost tracks since the shuffle.
    const QStringList order = filler_.unshuffledPlaylists.value(filler_.playlistName, filler_.tracks);
    const FillerReorderPlan current =
        restoreUnshuffledFillerOrder(filler_.tracks, order, filler_.deckA.index, filler_.deckB.index);
    filler_.tracks = current.tracks;
    filler_.deckA.index = current.deckAIndex;
    filler_.deckB.index = current.deckBIndex;
    for (auto stored = filler_.unshuffledPlaylists.cbegin(); stored != filler_.unshuffledPlaylists.cend();
         ++stored) {
      // The current playlist was restored above, and saved orders whose playlist is gone are
      // passed over. The insert below goes into another container, so the iterator stays valid;
      // -1, -1 says no deck points into these lists.
      if (stored.key() == filler_.playlistName || !filler_.playlists.contains(stored.key())) continue;
      filler_.playlists.insert(
          stored.key(), restoreUnshuffledFillerOrder(filler_.playlists.value(stored.key()), stored.value(), -1, -1).tracks);
    }
    filler_.unshuffledPlaylists.clear();
  }
  finishFillerListChange(value ? QStringLiteral("Music playlist shuffled")
                               : QStringLiteral("Music playlist order restored"));
}

}  // namespace zarn::qtquick
