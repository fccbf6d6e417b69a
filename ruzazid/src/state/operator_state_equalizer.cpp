// What the operator state derives from its equaliser gain lists.
#include "audio/equalizer_gains.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

bool ZarnQtQuickOperatorState::fillerEqualizerRouteEnabled() const {
  return anyNonZeroGain(fillerDeckAEqualizerGains_.cbegin(), fillerDeckAEqualizerGains_.cend()) ||
         anyNonZeroGain(fillerDeckBEqualizerGains_.cbegin(), fillerDeckBEqualizerGains_.cend());
}

}  // namespace zarn::qtquick
