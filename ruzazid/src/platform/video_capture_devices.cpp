/*
 * Finds capture devices by asking each matching node for its V4L2 capabilities.
 * videoCaptureDevices sorts the node names and keeps those for which captureName returns text, so
 * an empty name is the one mark for a node to leave out. videoCaptureDeviceNames runs the same
 * search and keeps the names alone.
 */
#include "platform/video_capture_devices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zarn::qtquick {
namespace {

// The card name of a capture node; empty for any other node.
QString captureName(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  v4l2_capability capability{};
  int result;
  do {
    result = ::ioctl(fd, VIDIOC_QUERYCAP, &capability);
  } while (result < 0 && errno == EINTR);
  ::close(fd);
  if (result < 0) return {};
  // A node of a multi-node device reports its own abilities apart.
  const quint32 abilities =
      (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
  if ((abilities & V4L2_CAP_VIDEO_CAPTURE) == 0) return {};
  const char* card = reinterpret_cast<const char*>(capability.card);
  // The field has a fixed size, so the length is bounded in case no terminator is found in it.
  const QString name = QString::fromUtf8(card, static_cast<qsizetype>(strnlen(card, sizeof capability.card)));
  // The file name stands in for an empty card name, since an empty result would drop the node.
  return name.isEmpty() ? QFileInfo(path).fileName() : name;
}

}  // namespace

QList<VideoCaptureDevice> videoCaptureDevices(const QString& deviceFolder) {
  // QDir::System is needed because device nodes are not regular files.
  QStringList nodes = QDir(deviceFolder).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
  QCollator numeric;
  numeric.setNumericMode(true);
  // Numeric order puts video2 before video10.
  std::sort(nodes.begin(), nodes.end(), numeric);
  QList<VideoCaptureDevice> devices;
  for (const QString& node : nodes) {
    const QString path = QDir(deviceFolder).filePath(node);
    const QString name = captureName(path);
    if (!name.isEmpty()) devices.append({path, name});
  }
  return devices;
}

QStringList videoCaptureDeviceNames(const QString& deviceFolder) {
  QStringList names;
  for (const VideoCaptureDevice& device : videoCaptureDevices(deviceFolder)) names.append(device.name);
  return names;
}

}  // namespace zarn::qtquick
