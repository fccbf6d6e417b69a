// Guest song requests start by themselves once a DJ venue is ready, when
// the operator asked for that.
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::autoStartRemoteRequests() {
  if (!startRemoteRequestsAutomatically_ || startupProfileSelectionRequired_ || profileSecurityLocked_ ||
      loadedDJVenueId_.isEmpty() || remoteQueueEnabled_) {
    return;
  }
  startRemoteQueue();
}

}  // namespace zarn::qtquick
