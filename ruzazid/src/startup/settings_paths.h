// Where the portable JSON settings document and the profile security store
// live. Stateless: both re-read ZARN_PORTABLE_SETTINGS_PATH and the
// standard folders (which follow the identity in force) on every call.
#pragma once

#include <QString>

namespace zarn::qtquick {

// The override made absolute, else "Zarn/zarn.json" under the first
// writable of the generic data, application data and temporary folders.
QString portableSettingsPath();
// "profile-security.zarn" beside the portable settings override, else in
// `folder`, else the application data, local data or home folder.
QString profileSecurityPath(const QString& folder = {});

}  // namespace zarn::qtquick
