// The operator state's side of the audience settings record: a stand-in
// until the audience presentation's record lands (it replaces this file).
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

AudienceSettings ZarnQtQuickOperatorState::audienceSettingsSnapshot() const { return {}; }

void ZarnQtQuickOperatorState::applyAudienceSettings(const AudienceSettings&) {}

void ZarnQtQuickOperatorState::applyPortableAudienceSettings(const AudienceSettings&) {}

}  // namespace zarn::qtquick
