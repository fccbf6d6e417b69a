// The operator state is the event filter of the application and of every
// window; the decisions are the application event filter's.
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

bool ZarnQtQuickOperatorState::eventFilter(QObject* watched, QEvent* event) {
  if (eventFilter_.filter(watched, event)) return true;
  return QObject::eventFilter(watched, event);
}

void ZarnQtQuickOperatorState::emitEffectsChanged() { emit effectsChanged(); }

}  // namespace zarn::qtquick
