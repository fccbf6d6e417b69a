// The update client's channel and automatic check schedule, group
// "updates". Written by the update client whenever its schedule changes,
// not by the save cycle; absent from the portable document. Pure value
// functions.
#pragma once

#include <QDateTime>
#include <QSettings>
#include <QString>

namespace zarn::qtquick {

struct UpdateSettings {
  bool enabled = false;
  QString channel = QStringLiteral("stable");
  // 0 manual, 1 at start-up, 2 daily, 3 weekly.
  int checkMode = 0;
  // 1 Monday .. 7 Sunday.
  int checkDay = 1;
  // Local time of day of scheduled checks, minutes after midnight.
  int checkMinutes = 600;
  // Invalid when none was stored; the client then takes the current time.
  QDateTime scheduleAnchor;
};

// An older store's lone "updates/enabled" stands for check mode 1 or 0.
UpdateSettings readUpdateSettings(const QSettings& store);
// "updates/enabled" is written as checkMode != 0.
void writeUpdateSettings(QSettings& store, const UpdateSettings& settings);

}  // namespace zarn::qtquick
