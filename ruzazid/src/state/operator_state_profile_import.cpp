// The name an imported DJ profile gets, from the stored profiles as they
// are now.
#include "state/zarn_qt_quick_operator_state.h"

#include "profiles/profile_import_naming.h"

namespace zarn::qtquick {

QString ZarnQtQuickOperatorState::importProfileNameStamp(const QString& wantedName) const {
  const QString stamp = zarn::qtquick::importProfileNameStamp(QDateTime::currentDateTimeUtc());
  return importedProfileName(wantedName, djProfiles_, stamp);
}

QString ZarnQtQuickOperatorState::suggestedDJProfileImportName(const QString& name) const {
  return importProfileNameStamp(name);
}

}  // namespace zarn::qtquick
