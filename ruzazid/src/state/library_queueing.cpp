// Queueing what the operator picked in the library window or the song
// search: every path asks the rotation's duplicate guard first and then
// hands the songs to its queue operation.
#include <cmath>
#include <limits>

#include "library/singer_media_import.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {

// Turns a row of the rotation into the singer's id, since the queue operations take ids and the
// window knows rows. With 3 singers the rows 0 to 2 are accepted, and -1 or 3 give false. Callers
// may use singerId only after true: the early return leaves it untouched, and a failed id check
// leaves a non-positive value in it.
bool ZarnQtQuickOperatorState::validSingerIndex(int singerIndex, int* singerId) const {
  if (core() == nullptr || singerIndex < 0 || singerIndex >= zarn_core_singer_count(core())) return false;
  *singerId = zarn_core_singer_id(core(), singerIndex);
  return *singerId > 0;
}

void ZarnQtQuickOperatorState::queueLibraryResult(int resultIndex, int singerIndex) {
  queueLibraryResults(QVariantList{resultIndex}, singerIndex);
}

// Checks run in a fixed order: whether the event may change, then the singer, then the selection.
// A missing singer is reported in the status, while an empty selection returns without a message.
void ZarnQtQuickOperatorState::queueLibraryResults(const QVariantList& resultIndexes, int singerIndex) {
  if (!ensureEventChangeAllowed()) return;
  int singerId = 0;
  if (!validSingerIndex(singerIndex, &singerId)) {
    status_ = QStringLiteral("Select a singer before queueing");
    emit changed();
    return;
  }
  const QList<int> songIds = selectedLibrarySongIds(resultIndexes);
  if (songIds.isEmpty()) return;
  const bool hide = closeSongPickerAfterQueue_;
  queueSongIdsUnlessDuplicate(songIds, singerId, false, hide, false);
}

// Reads the single song id before it looks at the singer, so a row without a song returns silently
// and does not ask for a singer. The third argument, true here and false in queueLibraryResults,
// is what sets playing now apart from queueing.
void ZarnQtQuickOperatorState::playLibraryResultNow(int resultIndex, int singerIndex) {
  if (!ensureEventChangeAllowed()) return;
  const int songId = librarySongIdAt(resultIndex);
  if (songId <= 0) return;
  int singerId = 0;
  if (!validSingerIndex(singerIndex, &singerId)) {
    status_ = QStringLiteral("Select a singer before playing");
    emit changed();
    return;
  }
  const bool hide = closeSongPickerAfterQueue_;
  queueSongIdsUnlessDuplicate({songId}, singerId, true, hide, false);
}

void ZarnQtQuickOperatorState::queueSearchResult(int resultIndex, int singerIndex) {
  queueSearchResults(QVariantList{resultIndex}, singerIndex);
}

// Same order of checks as queueLibraryResults, but the songs come from the search rows. The
// closeSongPickerAfterQueue_ setting is not consulted on this path.
void ZarnQtQuickOperatorState::queueSearchResults(const QVariantList& resultIndexes, int singerIndex) {
  if (!ensureEventChangeAllowed()) return;
  int singerId = 0;
  if (!validSingerIndex(singerIndex, &singerId)) {
    status_ = QStringLiteral("Select a singer before queueing");
    emit changed();
    return;
  }
  const QList<int> songIds = selectedSearchSongIds(resultIndexes);
  if (songIds.isEmpty()) return;
  queueSongIdsUnlessDuplicate(songIds, singerId, false, false, true);
}

void ZarnQtQuickOperatorState::playSearchResultNow(int resultIndex, int singerIndex) {
  if (!ensureEventChangeAllowed()) return;
  const QList<int> songIds = selectedSearchSongIds(QVariantList{resultIndex});
  int singerId = 0;
  // Exactly one song must come back for the row. A stale or invalid row, or a missing singer, ends
  // the call without a status text.
  if (songIds.size() != 1 || !validSingerIndex(singerIndex, &singerId)) return;
  queueSongIdsUnlessDuplicate(songIds, singerId, true, false, true);
}

// Takes a song id and a singer id, not rows, so validSingerIndex has no part here. The input is
// checked completely before anything is queued, and one bad partner drops the whole request.
void ZarnQtQuickOperatorState::queueSearchPerformance(int songId, int singerId, const QVariantList& partnerIds,
                                                      const QString& guestName) {
  const QString guest = guestName.trimmed();
  // A guest name takes one of the four partner places. Three partners and a guest make 4 and pass,
  // four partners and a guest make 5 and return. A name of blanks is empty after trimming and
  // takes no place.
  if (partnerIds.size() + (guest.isEmpty() ? 0 : 1) > 4 || songId <= 0) return;
  QList<int> partners;
  for (const QVariant& value : partnerIds) {
    bool ok = false;
    const double id = value.toDouble(&ok);
    // The ids arrive as script numbers, so each must be a whole positive value that fits 32 bits
    // before the cast; converting an out-of-range double to int is undefined. 7.0 passes, while
    // 7.5, 0 and 2147483648 end the call.
    if (!ok || !std::isfinite(id) || id <= 0 || id > std::numeric_limits<int32_t>::max() || std::floor(id) != id)
      return;
    partners.append(static_cast<int>(id));
  }
  if (!ensureEventChangeAllowed() || zarn_core_song_index(core(), songId) < 0) return;
  queueSongIdsUnlessDuplicate({songId}, singerId, false, false, true, partners, guest);
}

void ZarnQtQuickOperatorState::queueSearchPerformance(int songId, int singerId, const QVariantList& partnerIds) {
  queueSearchPerformance(songId, singerId, partnerIds, QString());
}

void ZarnQtQuickOperatorState::addSongsToSinger(const QVariantList& paths, int singerIndex) {
  int singerId = 0;
  if (!ensureEventChangeAllowed() || !validSingerIndex(singerIndex, &singerId)) return;
  const QSet<QString> extensions = importableSongExtensions();
  // Stays set until finishSingerMediaImport clears it. startIndexRebuild refuses to run in
  // between, so a rebuild cannot be started during the import.
  importingSingerSongs_ = true;
  status_ = QStringLiteral("Checking imported media...");
  emit changed();
  zarn_core* context = core();
  // The job gets the address of the flag and not its present value, so a shutdown that begins
  // later still reaches it. The flag is a member, so this object has to outlive the job.
  const std::atomic_bool* stopping = &shuttingDown_;
  runMediaCheck([context, paths, extensions, stopping] {
                  return importSingerMediaJob(context, paths, extensions, *stopping);
                },
                [this, singerId](const QVariantMap& result) { finishSingerMediaImport(singerId, result); },
                ZarnMediaWorkQueue::Background);
}

void ZarnQtQuickOperatorState::finishSingerMediaImport(int singerId, const QVariantMap& result) {
  importingSingerSongs_ = false;
  // Separate from the queueing below: with "added" at 0 and two ids in "songIds", the library
  // views are left alone and both songs are still queued.
  if (result.value(QStringLiteral("added")).toInt() > 0) {
    raiseLibraryRevision();
    songCount_ = zarn_core_song_count(core());
    loadLibraryPage();
  }
  QList<int> songIds;
  for (const QVariant& id : result.value(QStringLiteral("songIds")).toList()) songIds.append(id.toInt());
  // A result without "songIds" reads as an empty list and ends here too.
  if (songIds.isEmpty()) {
    status_ = QStringLiteral("No supported songs were added");
    refreshPublishedState();
    emit changed();
    return;
  }
  queueSongIdsUnlessDuplicate(songIds, singerId, false, false, false);
}

}  // namespace zarn::qtquick
