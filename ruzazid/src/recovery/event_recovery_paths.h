// Where the event recovery lives: the isolated data root of a test run
// (ZARN_UI_SMOKE_DATA_ROOT, trimmed) or the writable application data folder.
#pragma once

#include <QString>

namespace zarn::qtquick {

QString eventRecoveryFolder();

}  // namespace zarn::qtquick
