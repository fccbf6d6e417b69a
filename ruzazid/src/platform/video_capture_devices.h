// The cameras and capture cards the kernel offers, read from the V4L2
// device nodes directly: asking Qt Multimedia for them loads the whole
// media backend, which the start record must not wait for.
#pragma once

#include <QString>
#include <QStringList>

namespace zarn::qtquick {

// The names of the "video*" nodes in the folder that capture video, in
// node order. A node that cannot be opened or queried is left out.
QStringList videoCaptureDeviceNames(const QString& deviceFolder = QStringLiteral("/dev"));

}  // namespace zarn::qtquick
