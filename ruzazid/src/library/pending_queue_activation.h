// The one load-or-play request held while the operator confirms it: either
// songs to queue and play for a singer, or a queue entry to load (perhaps
// with a new rotation order). It is valid only while the performance that
// was loaded when it was made is still the loaded one.
#pragma once

#include <QList>
#include <QString>

#include "rotation/pending_singer_order.h"

namespace zarn::qtquick {

struct PendingSongActivation {
  QList<int> songIds;
  int singerId = 0;
  bool hideLibraryWindow = false;
  // The performers the request was made with; a confirmed request queues
  // the songs with them.
  QList<int> partnerIds;
  QString guestName;
};

struct PendingEntryActivation {
  int entryId = 0;
  int entrySingerId = 0;
  int entrySongId = 0;
  bool entryPlayNow = false;
  ZarnPendingSingerOrder singerOrder;
};

struct PendingQueueActivation {
  QList<int> songIds;
  int singerId = 0;
  bool hideLibraryWindow = false;
  QList<int> partnerIds;
  QString guestName;
  int entryId = 0;
  int entrySingerId = 0;
  int entrySongId = 0;
  bool entryPlayNow = false;
  ZarnPendingSingerOrder singerOrder;
  QString mediaPathAtRequest;
  int singerAtRequest = 0;
};

void storePendingSongActivation(PendingQueueActivation& pending, const PendingSongActivation& request,
                                const QString& currentMediaPath, int currentSingerId);
void storePendingEntryActivation(PendingQueueActivation& pending, const PendingEntryActivation& request,
                                 const QString& currentMediaPath, int currentSingerId);
bool hasPendingSongActivation(const PendingQueueActivation& pending);
bool hasPendingEntryActivation(const PendingQueueActivation& pending);
// Either kind is held and the same media and singer are still loaded.
bool pendingActivationStillValid(const PendingQueueActivation& pending, const QString& currentMediaPath,
                                 int currentSingerId);
// Move the request out; the record is empty afterwards.
PendingSongActivation takePendingSongActivation(PendingQueueActivation& pending);
PendingEntryActivation takePendingEntryActivation(PendingQueueActivation& pending);
void clearPendingActivation(PendingQueueActivation& pending);

}  // namespace zarn::qtquick
