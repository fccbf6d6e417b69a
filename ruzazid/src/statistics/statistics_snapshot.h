// A statistics summary made into a dated snapshot: a fresh identity, the
// time it was taken and, for one that is saved, the top lists the operator
// chose to keep out left empty.
#pragma once

#include <QJsonObject>

namespace zarn::qtquick {

// Which top lists a saved snapshot keeps.
struct StatisticsSaveLists {
  bool singers = true;
  bool songs = true;
  bool artists = true;
};

// The summary with "id" (a random UUID, no braces) and "createdAt" (UTC,
// ISO 8601 with milliseconds) replaced; when forSaving, each list whose
// flag is off becomes an empty array.
QJsonObject finishStatisticsSnapshot(const QJsonObject& summary, bool forSaving, const StatisticsSaveLists& keep);

}  // namespace zarn::qtquick
