/*
 * Turns instants and song lengths into display text. The free functions do the formatting, and the
 * two formatter classes call them on a cache miss and store the result by whole minute or second.
 * Entries are not removed while a formatter lives, so its clock texts keep the time zone they were
 * made in.
 */
#include "rotation/clock_time.h"

#include <QDateTime>

namespace zarn::qtquick {
namespace {

const QString kUnknown = QStringLiteral("\u2014");

}  // namespace

QString formatClockTime(qint64 millisecondsSinceEpoch) {
  if (millisecondsSinceEpoch < 1) return kUnknown;
  return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch).toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString ClockTimeFormatter::format(qint64 millisecondsSinceEpoch) {
  if (millisecondsSinceEpoch < 1) return kUnknown;
  // Key 2, for example, covers 120000 to 179999 ms.
  const qint64 minute = millisecondsSinceEpoch / 60000;
  auto it = byMinute_.constFind(minute);
  if (it == byMinute_.cend()) it = byMinute_.insert(minute, formatClockTime(minute * 60000));
  return *it;
}

QString formatSongLength(qint64 milliseconds) {
  if (milliseconds < 1) return kUnknown;
  // Adding half a second before the division rounds halves up: 59500 ms gives 60 seconds and
  // "01:00".
  const qint64 seconds = (milliseconds + 500) / 1000;
  return QStringLiteral("%1:%2")
      .arg(seconds / 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString formatQueuedDuration(qint64 milliseconds) {
  if (milliseconds <= 0) return QStringLiteral("--:--");
  // Rounding comes before the split so that it carries over: 3599500 ms becomes 3600 seconds and
  // shows "1:00:00", not "59:60".
  const qint64 seconds = (milliseconds + 500) / 1000;
  const qint64 hours = seconds / 3600;
  const qint64 minutes = (seconds % 3600) / 60;
  if (hours == 0) return QStringLiteral("%1:%2").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2:%3")
      .arg(hours)
      .arg(minutes, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString SongLengthFormatter::format(qint64 milliseconds) {
  if (milliseconds < 1) return kUnknown;
  const qint64 second = (milliseconds + 500) / 1000;
  auto it = bySecond_.constFind(second);
  if (it == bySecond_.cend()) it = bySecond_.insert(second, formatSongLength(second * 1000));
  return *it;
}

}  // namespace zarn::qtquick
