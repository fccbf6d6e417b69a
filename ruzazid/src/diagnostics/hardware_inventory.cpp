#include "diagnostics/hardware_inventory.h"

#include <QAudioDevice>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMediaDevices>
#include <QScreen>

#include "platform/video_capture_devices.h"

namespace zarn::qtquick {

namespace {

QJsonArray audioNames(const QList<QAudioDevice>& devices) {
  QJsonArray names;
  for (const QAudioDevice& device : devices) names.append(device.description());
  return names;
}

}  // namespace

QJsonObject collectHardwareInventory() {
  const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
  const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
  QJsonObject audio{{QStringLiteral("outputCount"), outputs.size()},
                    {QStringLiteral("inputCount"), inputs.size()},
                    {QStringLiteral("defaultOutput"), QMediaDevices::defaultAudioOutput().description()},
                    {QStringLiteral("defaultInput"), QMediaDevices::defaultAudioInput().description()},
                    {QStringLiteral("outputs"), audioNames(outputs)},
                    {QStringLiteral("inputs"), audioNames(inputs)}};

  QJsonArray displays;
  const QList<QScreen*> screens =
      qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::screens() : QList<QScreen*>{};
  for (QScreen* screen : screens) {
    const QRect geometry = screen->geometry();
    displays.append(QJsonObject{{QStringLiteral("name"), screen->name()},
                                {QStringLiteral("width"), geometry.width()},
                                {QStringLiteral("height"), geometry.height()},
                                {QStringLiteral("devicePixelRatio"), screen->devicePixelRatio()}});
  }
  const QJsonArray cameras = QJsonArray::fromStringList(videoCaptureDeviceNames());
  QJsonObject video{{QStringLiteral("displayCount"), displays.size()},
                    {QStringLiteral("videoInputCount"), cameras.size()},
                    {QStringLiteral("displays"), displays},
                    {QStringLiteral("videoInputs"), cameras}};
  return {{QStringLiteral("audio"), audio}, {QStringLiteral("video"), video}};
}

}  // namespace zarn::qtquick
