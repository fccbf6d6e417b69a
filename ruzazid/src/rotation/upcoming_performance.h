// One queued song as the audience's up-next texts read it: raw texts, no
// placeholders for empty titles or artists.
#pragma once

#include <QList>
#include <QString>

namespace zarn::qtquick {

struct UpcomingPerformance {
  int singerId = 0;
  QString singerName;
  QString title;
  QString artist;

  bool operator==(const UpcomingPerformance&) const = default;
};

using UpcomingPerformanceList = QList<UpcomingPerformance>;

}  // namespace zarn::qtquick
