// The cameras and capture cards the kernel offers, read from the V4L2
// device nodes directly: asking Qt Multimedia for them loads the whole
// media backend, which the start record must not wait for.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zarn::qtquick {

struct VideoCaptureDevice {
  QString id;  // the node's path, as Qt Multimedia names the camera
  QString name;
};

// The "video*" nodes in the folder that capture video, in node order. A
// node that cannot be opened or queried is left out.
QList<VideoCaptureDevice> videoCaptureDevices(const QString& deviceFolder = QStringLiteral("/dev"));
QStringList videoCaptureDeviceNames(const QString& deviceFolder = QStringLiteral("/dev"));

}  // namespace zarn::qtquick
