// Times and lengths as the rotation shows them.
#pragma once

#include <QString>

namespace zarn::qtquick {

// Local "HH:mm" of an instant in milliseconds since the epoch; "—" below 1.
QString formatClockTime(qint64 millisecondsSinceEpoch);

// "mm:ss" of a length rounded to whole seconds (minutes may run past two
// digits); "—" below 1 ms.
QString formatSongLength(qint64 milliseconds);

}  // namespace zarn::qtquick
