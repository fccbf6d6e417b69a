// Times and lengths as the rotation shows them.
#pragma once

#include <QHash>
#include <QString>

namespace zarn::qtquick {

// Local "HH:mm" of an instant in milliseconds since the epoch; "—" below 1.
QString formatClockTime(qint64 millisecondsSinceEpoch);

// formatClockTime for many instants: each local conversion asks the C
// library, which checks the zone file every time, so the texts are kept by
// minute for the formatter's life (one list build).
class ClockTimeFormatter {
 public:
  QString format(qint64 millisecondsSinceEpoch);

 private:
  QHash<qint64, QString> byMinute_;
};

// "mm:ss" of a length rounded to whole seconds (minutes may run past two
// digits); "—" below 1 ms.
QString formatSongLength(qint64 milliseconds);

// A queued song's duration: "m:ss" under an hour, "h:mm:ss" from one,
// rounded to the nearest second; "--:--" when not above 0.
QString formatQueuedDuration(qint64 milliseconds);

// formatSongLength for many lengths, each text made once per second value.
class SongLengthFormatter {
 public:
  QString format(qint64 milliseconds);

 private:
  QHash<qint64, QString> bySecond_;
};

}  // namespace zarn::qtquick
