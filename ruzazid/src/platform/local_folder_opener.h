// Opens a local folder in the desktop's file browser: through the desktop
// services, or xdg-open itself where the platform plugin has none (the
// offscreen plugin). The answer of the browser is not awaited.
#pragma once

#include <QString>

namespace zarn::qtquick {

void openLocalFolder(const QString& folder);

}  // namespace zarn::qtquick
