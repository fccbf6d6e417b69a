// REMOVE-AT-MERGE
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

bool ZarnQtQuickOperatorState::deferDuplicateQueueIfNeeded(const QList<int>&, int, bool, bool, bool,
                                                           const QList<int>&, const QString&) {
  return false;
}

void ZarnQtQuickOperatorState::queueSongIdsForSinger(const QList<int>&, int, bool, bool, bool, bool,
                                                     const QList<int>&, const QString&) {}

}  // namespace zarn::qtquick
