// The duplicate-song rule: whether a request to queue songs for a singer
// repeats a song that is loaded, already queued for that singer, or was
// among the newest performances.
#pragma once

#include <QList>
#include <QString>

struct zarn_core;

namespace zarn::qtquick {

struct DuplicateQueueCheck {
  bool hasDuplicates = false;
  int duplicateCount = 0;
  // The confirmation prompt; empty without duplicates.
  QString message;
};

// Counts every listed occurrence that is a duplicate; nothing counts while
// `enabled` is false, for ids below 1 or without a core. The queue is read
// once however many songs are asked about.
DuplicateQueueCheck findDuplicateQueueSongs(zarn_core* core, const QList<int>& songIds, int singerId,
                                            bool enabled);

// The same rule for one song.
bool isDuplicateQueueSong(zarn_core* core, int songId, int singerId);

}  // namespace zarn::qtquick
