/*
 * Chooses the track a deck plays next and keeps deck indexes on their tracks when the list is
 * shuffled, restored or replaced. Consumed tracks are remembered by path, not by position, so the
 * sets stay valid after a reorder and copies of one path are consumed together. The searches walk
 * the list as a circle from the current position, and the reorders end by looking up each deck's
 * old path in the new list. Two further planners list the coming tracks and prepare the state for
 * a new event.
 */
#include "music/filler_track_choice.h"

#include <QDir>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>

#include "music/filler_playlists.h"

namespace zarn::qtquick {
namespace {

// Candidate k (1 ... n) of a walk from `current`: from the ends of the list
// for a negative position, else the k-th neighbour with wrap-around.
int candidate(qint64 current, qint64 k, qint64 n, bool forward) {
  // For five tracks and no current one, forward walks 0, 1, 2 and so on, backward 4, 3, 2.
  if (current < 0) return static_cast<int>(forward ? k - 1 : n - k);
  const qint64 step = forward ? current + k : current - k;
  // The remainder of a negative number is negative in C++, hence the added n. Three back from 1 in
  // a list of 5 gives -2, which becomes 3.
  return static_cast<int>(((step % n) + n) % n);
}

int firstUnconsumed(const QStringList& tracks, const FillerConsumedSet& consumed, qint64 current, bool forward) {
  const qint64 n = tracks.size();
  // k includes n, so the current position is tried last: a sole unconsumed track is found again.
  // An empty list skips the loop and gives -1.
  for (qint64 k = 1; k <= n; ++k) {
    const int position = candidate(current, k, n, forward);
    if (!consumed.contains(tracks.at(position))) return position;
  }
  return -1;
}

// The new position of each deck's old track: its first place in `newTracks`.
void remapInto(FillerReorderPlan& plan, const QStringList& oldTracks, int deckAIndex, int deckBIndex) {
  // A deck without a valid index, or whose track is absent from the new list, ends at -1.
  const auto remap = [&](int index) {
    if (index < 0 || index >= oldTracks.size()) return -1;
    return static_cast<int>(plan.tracks.indexOf(oldTracks.at(index)));
  };
  plan.deckAIndex = remap(deckAIndex);
  plan.deckBIndex = remap(deckBIndex);
  plan.changed = plan.tracks != oldTracks;
}

}  // namespace

FillerRandomSource systemFillerRandomSource() {
  return [] { return QRandomGenerator::global()->generate(); };
}

int nextUnconsumedFillerTrack(const QStringList& tracks, const FillerConsumedSet& consumed, int start) {
  if (tracks.isEmpty()) return -1;
  return firstUnconsumed(tracks, consumed, start, true);
}

// A negative start means no track here, whereas nextUnconsumedFillerTrack would begin at the head
// of the list.
int pickNextFillerTrack(const QStringList& tracks, const FillerConsumedSet& consumed, int start) {
  if (start < 0) return -1;
  return nextUnconsumedFillerTrack(tracks, consumed, start);
}

// On a bad position or an already consumed path the set comes back as given, so the caller can
// take it over in either case.
FillerConsumeResult consumeFillerTrack(const QStringList& tracks, const FillerConsumedSet& consumed, int position) {
  FillerConsumeResult result{false, consumed};
  if (position < 0 || position >= tracks.size()) return result;
  const QString& path = tracks.at(position);
  if (consumed.contains(path)) return result;
  result.consumed.insert(path);
  result.changed = true;
  return result;
}

FillerDeckStepPlan planFillerDeckStep(const QStringList& tracks, const FillerConsumedSet& consumed, bool isDeckA,
                                      bool forward, bool consumeCurrent, int current) {
  FillerDeckStepPlan plan;
  plan.consumed = consumed;
  if (tracks.isEmpty()) return plan;
  // Set before the search: a step that finds nothing still counts as a change, with index -1 and
  // noneFound.
  plan.changed = true;
  // The current track has to be consumed before the search, or the full circle could return it.
  // With one track the step then ends in noneFound.
  if (consumeCurrent && current >= 0) {
    FillerConsumeResult consumedNow = consumeFillerTrack(tracks, consumed, current);
    plan.consumedChanged = consumedNow.changed;
    plan.consumed = std::move(consumedNow.consumed);
  }
  plan.index = firstUnconsumed(tracks, plan.consumed, current, forward);
  if (plan.index < 0) {
    plan.noneFound = true;
    return plan;
  }
  plan.status = QStringLiteral("Selected %1 track for Music deck %2")
                    .arg(forward ? QStringLiteral("next") : QStringLiteral("previous"),
                         isDeckA ? QStringLiteral("A") : QStringLiteral("B"));
  return plan;
}

// Keeps list order, which fillerDeckTrackToPlaylistIndex relies on to translate a row of this list
// back to a playlist position.
QStringList fillerDeckTracks(const QStringList& tracks, const FillerConsumedSet& consumed) {
  if (consumed.isEmpty()) return tracks;
  QStringList list;
  for (const QString& path : tracks) {
    if (!consumed.contains(path)) list.append(path);
  }
  return list;
}

// Takes a row of fillerDeckTracks and must skip the same entries. With tracks a, b, c and a
// consumed, row 1 is c at position 2; a row past the end gives -1.
int fillerDeckTrackToPlaylistIndex(const QStringList& tracks, const FillerConsumedSet& consumed, int i) {
  if (i < 0) return -1;
  int seen = 0;
  for (qsizetype position = 0; position < tracks.size(); ++position) {
    const QString& path = tracks.at(position);
    if (consumed.contains(path)) continue;
    // An earlier copy of the same path is unconsumed too and is the first match.
    if (seen++ == i) return static_cast<int>(tracks.indexOf(path));
  }
  return -1;
}

FillerReorderPlan shuffleFillerTracks(const QStringList& tracks, int deckAIndex, int deckBIndex,
                                      const FillerRandomSource& random) {
  FillerReorderPlan plan;
  plan.tracks = tracks;
  const qsizetype n = plan.tracks.size();
  // Fisher-Yates from the end: each place swaps with one at or below it and is then final.
  for (qsizetype i = n - 1; i >= 1; --i) {
    const quint64 r = random();
    // Scales 32 random bits to 0 ... i by multiplying and dropping the low half. For i = 3 and r =
    // 0x80000000 the result is 2; the largest r gives 3, so j never passes i.
    const auto j = static_cast<qsizetype>((quint64(i + 1) * (r & 0xffffffffu)) >> 32);
    plan.tracks.swapItemsAt(i, j);
  }
  // A list of at least two different paths always comes out changed.
  if (n > 1 && plan.tracks == tracks) {
    for (qsizetype k = 1; k < n; ++k) {
      // The first differing path goes to the front: a, a, b becomes b, a, a. If all paths are
      // equal, nothing is swapped.
      if (plan.tracks.at(k) != plan.tracks.at(0)) {
        plan.tracks.swapItemsAt(0, k);
        break;
      }
    }
  }
  remapInto(plan, tracks, deckAIndex, deckBIndex);
  return plan;
}

FillerReorderPlan restoreUnshuffledFillerOrder(const QStringList& tracks, const QStringList& unshuffled,
                                               int deckAIndex, int deckBIndex) {
  // Counts how often each path may still be taken, so the result has exactly the entries of the
  // current list, copies included.
  QHash<QString, int> counts;
  counts.reserve(tracks.size());
  for (const QString& path : tracks) ++counts[path];
  FillerReorderPlan plan;
  plan.tracks.reserve(tracks.size());
  const auto take = [&](const QString& path) {
    auto count = counts.find(path);
    if (count == counts.end() || count.value() <= 0) return;
    --count.value();
    plan.tracks.append(path);
  };
  // Paths removed since the shuffle have no count and are skipped. Restoring c, a, d from a, b, c
  // takes a and c here, and the next loop adds d.
  for (const QString& path : unshuffled) take(path);
  // Tracks added while shuffled keep their order at the end.
  for (const QString& path : tracks) take(path);
  remapInto(plan, tracks, deckAIndex, deckBIndex);
  return plan;
}

FillerReorderPlan remapFillerDeckIndexes(const QStringList& oldTracks, const QStringList& newTracks, int deckAIndex,
                                         int deckBIndex) {
  FillerReorderPlan plan;
  plan.tracks = newTracks;
  remapInto(plan, oldTracks, deckAIndex, deckBIndex);
  return plan;
}

void collectFillerTrackPath(QStringList& collected, const QString& path, int limit) {
  if (path.isEmpty() || collected.size() >= limit) return;
  // Made absolute before the comparison, so a relative path and its absolute form are collected
  // once. Relative paths resolve against the process's current directory.
  const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
  if (!collected.contains(absolute)) collected.append(absolute);
}

QStringList upcomingFillerTracks(const QStringList& tracks, const QString& deckAPath, const QString& deckBPath,
                                 int deckAIndex, int deckBIndex, int limit) {
  QStringList collected;
  if (limit <= 0) return collected;
  // The decks' own paths come first, so they keep their place when the limit is small.
  collectFillerTrackPath(collected, deckAPath, limit);
  collectFillerTrackPath(collected, deckBPath, limit);
  const qint64 n = tracks.size();
  if (n == 0) return collected;
  const qint64 a = std::clamp<qint64>(deckAIndex, 0, n - 1);
  // Without a track on deck B its walk starts beside deck A's, and the repeats are dropped on
  // collection.
  const qint64 b = std::clamp<qint64>(deckBIndex >= 0 ? deckBIndex : a, 0, n - 1);
  // Alternates between the decks so that both get their nearest tracks before the limit. With four
  // tracks and decks at 0 and 2 the order is 1, 3, 2, 0.
  for (qint64 k = 1; k <= n && collected.size() < limit; ++k) {
    collectFillerTrackPath(collected, tracks.at((a + k) % n), limit);
    collectFillerTrackPath(collected, tracks.at((b + k) % n), limit);
  }
  return collected;
}

FillerNewEventPlan planFillerNewEventReset(const FillerPlaylistTable& playlists, const FillerConsumedSet& consumedB) {
  FillerNewEventPlan plan;
  plan.playlistName = normalizeFillerPlaylistName(QString::fromUtf8(zarn_default_playlist_name()));
  plan.playlists = playlists;
  // Adds the default playlist only if it is absent; an existing one keeps its tracks.
  if (!plan.playlists.contains(plan.playlistName)) plan.playlists.insert(plan.playlistName, QStringList());
  plan.tracks = plan.playlists.value(plan.playlistName);
  if (!plan.tracks.isEmpty()) {
    plan.deckAIndex = 0;
    // Searches from deck A's track onwards, so deck B gets track 0 only when no other is
    // unconsumed for it, and -1 when none is left.
    plan.deckBIndex = nextUnconsumedFillerTrack(plan.tracks, consumedB, 0);
  }
  plan.mode = QStringLiteral("manual");
  plan.shuffle = false;
  plan.volume = zarn_default_music_volume();
  return plan;
}

}  // namespace zarn::qtquick
