/*
 * Turns one requested change to the playlists or the current track list into a plan: the new
 * lists, the deck indexes that go with them and a status text. The inputs are left as they were; a
 * planner copies what it needs, edits the copy and reports through flags such as changed or added
 * whether there is something to apply. Single adds and deck imports share a refusal check and an
 * append helper, in that order, while moves and removals work on positions alone and leave the
 * list edit to the caller.
 */
#include "music/filler_playlists.h"

#include <QSet>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zarn::qtquick {
namespace {

// The core owns the limit; all three planners that add tracks ask for it here.
int maxTracks() { return zarn_max_list_entries(); }

// -1 stands for a deck without a track; a list that has just become current puts deck A on its
// first track.
int firstDeckIndex(const QStringList& tracks) { return tracks.isEmpty() ? -1 : 0; }

QString defaultPlaylistName() { return QString::fromUtf8(zarn_default_playlist_name()); }

// Whole numbers only; a QML list of positions arrives as ints or doubles.
std::optional<qint64> integerPosition(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
      const double number = value.toDouble();
      // The bound comes before the cast because converting a double outside the qint64 range is
      // undefined. Below 1e15 whole doubles are still exact. So 2.0 gives 2, while 2.5 and NaN
      // give no position.
      if (!std::isfinite(number) || number != std::trunc(number) || std::abs(number) > 1e15) return std::nullopt;
      return static_cast<qint64>(number);
    }
    // toLongLong would turn true into 1 and let it pass as a track position.
    case QMetaType::Bool:
      return std::nullopt;
    default: {
      bool ok = false;
      // Text holding a whole number converts too, so "3" gives 3; a value that cannot convert
      // leaves ok false.
      const qint64 position = value.toLongLong(&ok);
      if (!ok) return std::nullopt;
      return position;
    }
  }
}

// Returns true once the refusal is written into the plan, and the caller must then return without
// appending. A list one short of the limit still takes one track.
bool refusedAsFull(FillerTrackAddPlan& plan, const QStringList& tracks) {
  if (tracks.size() < maxTracks()) return false;
  plan.full = true;
  plan.status = QStringLiteral("Music playlist is full");
  return true;
}

// Call it only after the duplicate and limit checks, as it makes none. The index is read after the
// append, so adding to four tracks gives 4. Deck A's index is left to the caller.
void appendOne(FillerTrackAddPlan& plan, const QString& path, bool modeIsOff) {
  plan.tracks.append(path);
  plan.added = true;
  plan.addedCount = 1;
  plan.index = static_cast<int>(plan.tracks.size() - 1);
  plan.switchToManual = modeIsOff;
  plan.status = QStringLiteral("Added Music track");
}

}  // namespace

QString normalizeFillerPlaylistName(const QString& name) {
  const QByteArray utf8 = name.toUtf8();
  return QString::fromUtf8(zarn_normalize_playlist_name(utf8.constData()));
}

// Stores under the normalised name and replaces an entry that already has it. The copied table
// detaches on insert, so the caller's table keeps its old content.
FillerStoredPlaylist planStoreFillerPlaylist(const QString& name, const QStringList& tracks,
                                             const FillerPlaylistTable& playlists) {
  FillerStoredPlaylist stored{normalizeFillerPlaylistName(name), playlists};
  stored.playlists.insert(stored.name, tracks);
  return stored;
}

FillerPlaylistPlan planFillerPlaylistCreate(const QString& name, const QString& currentName,
                                            const QStringList& tracks, const FillerPlaylistTable& playlists) {
  FillerPlaylistPlan plan;
  plan.changed = true;
  plan.name = name;
  // The current list is stored before the lookup, so its latest edits survive the switch. It also
  // means that asking for the current playlist's own name finds these tracks and not an older
  // entry or an empty list.
  plan.playlists = planStoreFillerPlaylist(currentName, tracks, playlists).playlists;
  const auto existing = plan.playlists.constFind(name);
  if (existing != plan.playlists.constEnd()) {
    plan.existed = true;
    plan.tracks = existing.value();
    plan.deckAIndex = firstDeckIndex(plan.tracks);
    plan.status = QStringLiteral("Selected Music playlist: %1").arg(name);
    return plan;
  }
  plan.playlists.insert(name, QStringList());
  plan.status = QStringLiteral("Created Music playlist: %1").arg(name);
  return plan;
}

// Stores nothing first, unlike create: edits to the current list are kept only if the caller has
// already put them into the table.
FillerPlaylistPlan planFillerPlaylistSelect(const QString& name, const FillerPlaylistTable& playlists) {
  FillerPlaylistPlan plan;
  const auto existing = playlists.constFind(name);
  // For an unknown name the plan keeps its defaults, including an empty table, so it must be
  // applied only when changed is set.
  if (existing == playlists.constEnd()) return plan;
  plan.changed = true;
  plan.name = name;
  plan.playlists = playlists;
  plan.tracks = existing.value();
  plan.deckAIndex = firstDeckIndex(plan.tracks);
  plan.status = QStringLiteral("Selected Music playlist: %1").arg(name);
  return plan;
}

FillerPlaylistPlan planFillerPlaylistRename(const QString& newName, const QString& oldName,
                                            const QStringList& tracks, const FillerPlaylistTable& playlists) {
  FillerPlaylistPlan plan;
  // Tested before the lookup below, where a stored playlist would otherwise collide with itself.
  if (newName == oldName) {
    plan.sameName = true;
    return plan;
  }
  if (playlists.contains(newName)) {
    plan.existed = true;
    plan.status = QStringLiteral("A Music playlist with that name already exists");
    return plan;
  }
  plan.changed = true;
  plan.name = newName;
  plan.tracks = tracks;
  plan.playlists = playlists;
  // Removing a name that was never stored does nothing. The entry is rebuilt from the live track
  // list, so edits not yet stored move to the new name.
  plan.playlists.remove(oldName);
  plan.playlists.insert(newName, tracks);
  plan.deckAIndex = firstDeckIndex(tracks);
  plan.status = QStringLiteral("Renamed Music playlist: %1").arg(newName);
  return plan;
}

FillerPlaylistPlan planFillerPlaylistDelete(const QString& name, const FillerPlaylistTable& playlists) {
  FillerPlaylistPlan plan;
  plan.changed = true;
  plan.playlists = playlists;
  plan.playlists.remove(name);
  // There is always at least one playlist.
  if (plan.playlists.isEmpty()) plan.playlists.insert(defaultPlaylistName(), QStringList());
  // The insert above guarantees a first name. The choice follows display order: after deleting
  // "Alpha" from "Alpha", "Zulu" and "beta" it is "beta", although the table holds "Zulu" first.
  plan.name = sortedFillerPlaylistNames(plan.playlists).constFirst();
  plan.tracks = plan.playlists.value(plan.name);
  plan.deckAIndex = firstDeckIndex(plan.tracks);
  plan.status = QStringLiteral("Deleted Music playlist");
  return plan;
}

QStringList sortedFillerPlaylistNames(const FillerPlaylistTable& playlists) {
  // The table is in exact order already, so names equal but for case keep a fixed order.
  QStringList names = playlists.keys();
  // A plain sort could swap names that compare equal; here "Live" stays before "live".
  std::stable_sort(names.begin(), names.end(), [](const QString& left, const QString& right) {
    return QString::compare(left, right, Qt::CaseInsensitive) < 0;
  });
  return names;
}

FillerTrackAddPlan planFillerTrackAdd(const QString& path, const QStringList& tracks, int deckAIndex,
                                      bool modeIsOff) {
  FillerTrackAddPlan plan;
  plan.tracks = tracks;
  plan.deckAIndex = deckAIndex;
  // Checked before the limit, so a known track in a full list is reported as a duplicate. Both
  // refusals leave index at -1.
  if (tracks.contains(path)) {
    plan.duplicate = true;
    plan.status = QStringLiteral("Music track is already in the playlist");
    return plan;
  }
  if (refusedAsFull(plan, tracks)) return plan;
  appendOne(plan, path, modeIsOff);
  // This looks at the list before the append; plan.tracks holds at least one entry by now. The
  // first track of an empty list goes to deck A.
  if (tracks.isEmpty()) {
    plan.deckAIndex = 0;
  } else if (deckAIndex >= 0) {
    // Pulls an index past the end back to the new last track: with five tracks now, 2 stays 2 and
    // 9 becomes 4.
    plan.deckAIndex = std::min(deckAIndex, plan.index);
  }
  return plan;
}

// Finds or adds the track a deck is to load and returns its position in index. Deck A's index
// passes through unchanged, even for an empty list.
FillerTrackAddPlan planFillerDeckImportTrack(const QString& path, const QStringList& tracks, int deckAIndex,
                                             bool modeIsOff) {
  FillerTrackAddPlan plan;
  plan.tracks = tracks;
  plan.deckAIndex = deckAIndex;
  const qsizetype existing = tracks.indexOf(path);
  // A track already in the list is a success here: the caller gets its position, with added false
  // and no status text.
  if (existing >= 0) {
    plan.index = static_cast<int>(existing);
    return plan;
  }
  if (refusedAsFull(plan, tracks)) return plan;
  appendOne(plan, path, modeIsOff);
  return plan;
}

FillerTrackAddPlan planFillerTracksAppend(const QStringList& paths, const QStringList& tracks, int deckAIndex,
                                          bool modeIsOff) {
  FillerTrackAddPlan plan;
  plan.tracks = tracks;
  // Measured before the loop, so it tells that the list was full from the start, not that this
  // batch filled it.
  plan.full = tracks.size() >= maxTracks();
  const qsizetype oldCount = tracks.size();
  // Only sizes the reservations; the loop enforces the limit itself. If the limit were 100, 95
  // tracks and 8 paths would give 5. The inner maximum keeps a list already over the limit from
  // giving a negative room.
  const qsizetype room = std::min<qsizetype>(paths.size(), std::max<qsizetype>(maxTracks() - oldCount, 0));
  QSet<QString> present;
  present.reserve(oldCount + room);
  for (const QString& path : tracks) present.insert(path);
  plan.tracks.reserve(oldCount + room);
  for (const QString& path : paths) {
    if (plan.tracks.size() >= maxTracks()) break;
    if (present.contains(path)) continue;
    // Recording each accepted path also drops repeats within the batch: a, b, a onto a list
    // holding b appends a once.
    present.insert(path);
    plan.tracks.append(path);
  }
  plan.addedCount = static_cast<int>(plan.tracks.size() - oldCount);
  plan.added = plan.addedCount > 0;
  // Position of the first appended track, which is the old length because appends go to the end.
  plan.index = plan.added ? static_cast<int>(oldCount) : -1;
  plan.deckAIndex = (oldCount == 0 && plan.added) ? 0 : deckAIndex;
  plan.switchToManual = plan.added && modeIsOff;
  plan.status = QStringLiteral("Added %1 Music tracks").arg(plan.addedCount);
  return plan;
}

FillerTrackMovePlan planFillerTrackMove(int from, int offset, int count, int deckAIndex, int deckBIndex) {
  FillerTrackMovePlan plan;
  plan.from = from;
  plan.to = from;
  plan.deckAIndex = deckAIndex;
  plan.deckBIndex = deckBIndex;
  if (from < 0 || from >= count || offset == 0) return plan;
  // The sum is taken in 64 bits so that a huge offset cannot overflow, then held inside the list:
  // from 1 by 10 in a list of 4 gives 3. The check above ensures count is at least 1, which the
  // clamp bounds need.
  const int to = static_cast<int>(std::clamp<qint64>(qint64(from) + offset, 0, qint64(count) - 1));
  if (to == from) return plan;
  // Tracks between the two places shift by one towards the gap. Moving 1 to 3 maps 1 to 3, 2 to 1
  // and 3 to 2, while 0 and 4 stay. An empty deck's -1 matches no case and is kept.
  const auto remap = [from, to](int index) {
    if (index == from) return to;
    if (from < index && index <= to) return index - 1;
    if (to <= index && index < from) return index + 1;
    return index;
  };
  plan.changed = true;
  plan.to = to;
  plan.deckAIndex = remap(deckAIndex);
  plan.deckBIndex = remap(deckBIndex);
  plan.status = QStringLiteral("Moved Music track");
  return plan;
}

FillerTrackRemovalPlan planFillerTrackRemoval(const QVariantList& positions, int count, int deckAIndex,
                                              int deckBIndex) {
  FillerTrackRemovalPlan plan;
  plan.deckAIndex = deckAIndex;
  plan.deckBIndex = deckBIndex;
  QSet<int> seen;
  for (const QVariant& value : positions) {
    const std::optional<qint64> position = integerPosition(value);
    // Positions that are malformed, outside the list or repeated are skipped, so one bad entry
    // does not stop the others.
    if (!position || *position < 0 || *position >= count) continue;
    const int kept = static_cast<int>(*position);
    if (seen.contains(kept)) continue;
    seen.insert(kept);
    plan.removedPositions.append(kept);
  }
  if (plan.removedPositions.isEmpty()) return plan;
  plan.changed = true;
  std::sort(plan.removedPositions.begin(), plan.removedPositions.end(), std::greater<int>());

  // In the descending list the positions below an index are its tail.
  const auto removedBelow = [&plan](int index) {
    const auto& removed = plan.removedPositions;
    // With the descending order the search stops at the first removed position smaller than the
    // index. For removed 5, 2, 1 and index 4 that leaves 2 and 1, so the index drops by two to 2.
    return static_cast<int>(std::distance(
        std::upper_bound(removed.cbegin(), removed.cend(), index, std::greater<int>()), removed.cend()));
  };
  const auto remap = [&](int index) {
    if (index < 0 || seen.contains(index)) return -1;
    return index - removedBelow(index);
  };
  // Only positions inside the list are in the set, so an empty deck at -1 never counts as having
  // lost its track.
  plan.deckLostTrack = seen.contains(deckAIndex) || seen.contains(deckBIndex);
  plan.deckAIndex = remap(deckAIndex);
  plan.deckBIndex = remap(deckBIndex);
  const int remaining = count - static_cast<int>(plan.removedPositions.size());
  if (plan.deckLostTrack && plan.deckAIndex == -1 && remaining > 0) {
    // The track that followed the lowest removed one slides into its place, unless the list now
    // ends earlier. Removing 1 of five tracks gives 1; removing 3 and 4 leaves three tracks and
    // gives 2.
    plan.replacementDeckAIndex = std::min(remaining - 1, plan.removedPositions.constLast());
  }
  plan.status = plan.removedPositions.size() == 1
                    ? QStringLiteral("Removed Music track")
                    : QStringLiteral("Removed %1 Music tracks").arg(plan.removedPositions.size());
  return plan;
}

// Compares the lists entry by entry, so a mere reorder since the start also cancels the import.
FillerImportCheck checkFillerImportTarget(const QString& currentName, const QStringList& currentTracks,
                                          const QString& nameAtStart, const QStringList& tracksAtStart,
                                          bool isFolderImport) {
  if (currentName == nameAtStart && currentTracks == tracksAtStart) return {true, QString()};
  return {false, isFolderImport ? QStringLiteral("Playlist changed; folder import cancelled")
                                : QStringLiteral("Playlist changed; deck import cancelled")};
}

}  // namespace zarn::qtquick
