/*
 * Decides whether queuing songs for a singer would repeat one, by taking a snapshot of song ids
 * from the core and testing the requested ids against it. Both entry points reject unusable input
 * first and then build the same kind of snapshot, so the list answer and the single-song answer
 * follow one rule. The list form builds it once, counts the hits and looks up the singer's name
 * only when there is something to ask. No state is kept between calls.
 */
#include "library/duplicate_queue_songs.h"

#include <QCoreApplication>
#include <QSet>

#include "state/string_from_core_text.h"
#include "zarn/history.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

// The songs that count as repeated for one singer, read from the core in
// one pass.
class RepeatedSongs {
 public:
  RepeatedSongs(zarn_core* core, int singerId) {
    currentSongId_ = zarn_core_current_song_id(core);
    const int queued = zarn_core_queue_count(core);
    // The singer id is read first so only that singer's entries cost a
    // second call: a long queue belongs mostly to other singers.
    for (int n = 0; n < queued; ++n)
      if (zarn_core_queue_entry_singer_id(core, n) == singerId) queuedForSinger_.insert(zarn_core_queue_entry_song_id(core, n));
    const int history = zarn_core_history_count(core);
    const int window = qMin(history, static_cast<int>(zarn_core_recent_history_window()));
    // Walks back from the newest entry. If the window were 20, a history of 50 would read indexes
    // 49 down to 30, a history of 3 would read 2 down to 0, and an empty one would skip the loop.
    for (int n = history - 1; n >= history - window; --n) recent_.insert(zarn_core_history_song_id(core, n));
  }

  // Only the queue part depends on the singer; the current song and recent history match whoever
  // sang them. Callers drop ids below 1 beforehand, because a current song id of 0 would otherwise
  // match a requested 0.
  bool contains(int songId) const {
    return songId == currentSongId_ || queuedForSinger_.contains(songId) || recent_.contains(songId);
  }

 private:
  int currentSongId_ = 0;
  QSet<int> queuedForSinger_;
  QSet<int> recent_;
};

QString singerNameForPrompt(zarn_core* core, int singerId) {
  const int count = zarn_core_singer_count(core);
  for (int n = 0; n < count; ++n)
    if (zarn_core_singer_id(core, n) == singerId) return stringFromCoreText(zarn_core_singer_name(core, n));
  return QCoreApplication::translate("DuplicateQueueSongs", "the selected singer");
}

}  // namespace

DuplicateQueueCheck findDuplicateQueueSongs(zarn_core* core, const QList<int>& songIds, int singerId,
                                            bool enabled) {
  DuplicateQueueCheck check;
  if (!enabled || core == nullptr || singerId < 1 || songIds.isEmpty()) return check;
  const RepeatedSongs repeated(core, singerId);
  int count = 0;
  // Listed songs are not compared with each other: a fresh song listed twice adds nothing, a
  // queued one listed twice adds 2.
  for (const int songId : songIds)
    if (songId > 0 && repeated.contains(songId)) ++count;
  if (count == 0) return check;
  const QString name = singerNameForPrompt(core, singerId);
  check.hasDuplicates = true;
  check.duplicateCount = count;
  // The plural form fills both placeholders in one arg call, so a singer name that contains "%1"
  // is not expanded again.
  check.message =
      count == 1
          ? QCoreApplication::translate("DuplicateQueueSongs",
                                        "This song is already queued, loaded, or was recently performed. "
                                        "Queue it for %1 anyway?")
                .arg(name)
          : QCoreApplication::translate("DuplicateQueueSongs",
                                        "%1 selected songs are duplicates. Queue them for %2 anyway?")
                .arg(QString::number(count), name);
  return check;
}

bool isDuplicateQueueSong(zarn_core* core, int songId, int singerId) {
  if (core == nullptr || songId < 1 || singerId < 1) return false;
  return RepeatedSongs(core, singerId).contains(songId);
}

}  // namespace zarn::qtquick
