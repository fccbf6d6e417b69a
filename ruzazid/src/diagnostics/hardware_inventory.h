// What sound and picture hardware this machine offers right now, as the
// start record and the start-up reports carry it. Interface thread only
// (it asks the audio devices and the screens); cameras come from the
// kernel's nodes, so the media backend is not loaded for it.
#pragma once

#include <QJsonObject>

namespace zarn::qtquick {

// {"audio": {outputCount, inputCount, defaultOutput, defaultInput, outputs,
// inputs}, "video": {displayCount, videoInputCount, displays, videoInputs}}
QJsonObject collectHardwareInventory();

}  // namespace zarn::qtquick
