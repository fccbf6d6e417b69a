// The Ready, Away or Skipped state of each singer of the running event,
// kept under "event/singerStates" (ids in decimal) so that states survive a
// restart. Native store only.
#pragma once

#include <QMap>
#include <QSettings>
#include <QString>

namespace zarn::qtquick {

// Only entries with a positive decimal id and one of the three state words
// (exact case) survive; a missing key gives an empty map.
QMap<int, QString> readEventSingerStates(const QSettings& store);
// Every entry as held.
void writeEventSingerStates(QSettings& store, const QMap<int, QString>& states);

}  // namespace zarn::qtquick
