// The selected singer: a position in the core's rotation order that the
// singer panel writes; the selected singer's rows follow it at once.
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::setSelectedSingerIndex(int index) {
  const int count = core() != nullptr ? zarn_core_singer_count(core()) : 0;
  if (index < 0 || index >= count) index = -1;
  if (index == selectedSingerIndex_) return;
  writeSessionTraceEvent(QStringLiteral("singer.select"),
                         {{QStringLiteral("from"), selectedSingerIndex_}, {QStringLiteral("to"), index}});
  selectedSingerIndex_ = index;
  rebuildSelectedSingerQueueRows();
  rebuildQueueDurations();
  emit changed();
}

}  // namespace zarn::qtquick
