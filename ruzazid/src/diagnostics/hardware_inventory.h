// What sound and picture hardware this machine offers right now, as the
// start record and the start-up reports carry it. Interface thread only
// (it asks the multimedia library and the screens).
#pragma once

#include <QJsonObject>

namespace zarn::qtquick {

// {"audio": {outputCount, inputCount, defaultOutput, defaultInput, outputs,
// inputs}, "video": {displayCount, videoInputCount, displays, videoInputs}}
QJsonObject collectHardwareInventory();

}  // namespace zarn::qtquick
