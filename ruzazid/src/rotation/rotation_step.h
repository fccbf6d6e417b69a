// Who sings next, as the core's rotation step decides it.
#pragma once

#include <QList>

namespace zarn::qtquick {

struct RotationStepResult {
  // 0 when nobody is eligible.
  qint32 nextSingerId = 0;
  // The Skipped singers with a queued song passed over before the next
  // singer, in rotation order.
  QList<qint32> passedSkippedIds;
};

}  // namespace zarn::qtquick
