// The small queue operations over the core that keep the queued-at times:
// queueing songs for a singer (with partners), queueing one song before an
// entry, activating an entry and queueing its song again, and the id
// lookups they and their callers share.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

struct zarn_core;

namespace zarn::qtquick {

// Queue entry id -> when it was queued (milliseconds since the epoch).
using QueuedAtTimes = QMap<int, qint64>;
using QueueClock = std::function<qint64()>;
// Loads the entry in place of the plain core activation; true when done.
using QueueActivator = std::function<bool()>;

struct QueuedSongs {
  int queued = 0;
  // 0 when nothing was queued.
  int firstEntryId = 0;
};

struct QueueEntryOutcome {
  bool done = false;
  int entryId = 0;
};

// Appends each song for the singer in order. With partners or a guest an
// entry whose partners the core refuses is removed again and not counted.
// Nothing without a core, a singer id below 1, or a guest name holding NUL.
QueuedSongs enqueueSongsForSinger(zarn_core* core, const QList<int>& songIds, int singerId,
                                  QueuedAtTimes& queuedAt, const QueueClock& clock,
                                  const QList<int>& partnerIds = {}, const QString& guestName = {});

// Queues the song for the singer directly before one of that singer's
// entries; a refused move removes the new entry again. `entryId` is the new
// entry's id (0 when the core queued nothing).
QueueEntryOutcome queueSongBeforeEntry(zarn_core* core, int songId, int singerId, int beforeEntryId,
                                       QueuedAtTimes& queuedAt, const QueueClock& clock);

// Loads the entry when its id, singer and song all still match. With
// `requeue` the song is queued again at the end for the singer with the now
// current performance's partners; `entryId` is that entry (0 when none).
QueueEntryOutcome activateQueueEntryAndRequeue(zarn_core* core, int entryId, int singerId, int songId,
                                               bool requeue, QueuedAtTimes& queuedAt, const QueueClock& clock,
                                               const QueueActivator& activator = {});

bool isQueueEntryOfSinger(zarn_core* core, int singerId, int entryId);
bool singerExists(zarn_core* core, int singerId);
// Rotation index of the singer, -1 when absent.
int singerIndexOf(zarn_core* core, int singerId);
// Position of the entry in the queue, -1 when absent.
int queueIndexOfEntry(zarn_core* core, int entryId);
void forgetQueuedAt(QueuedAtTimes& queuedAt, int entryId);

}  // namespace zarn::qtquick
