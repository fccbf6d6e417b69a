// What sound and picture hardware this machine offers right now, with a
// device signal for each device a support engineer may have to work
// around: {"audio", "video", "windows"}, every key of every object in
// ascending order. Only enumerates and reads properties, never opens a
// device; interface thread (it asks the audio devices and the screens).
// Cameras come from the kernel's nodes, so the media backend is not
// loaded for them.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "audio/media_decode_formats.h"

class QAudioDevice;

namespace zarn::qtquick {

// `decodeFormats` decides whether the decode format lists may open FFmpeg's
// libraries; the start record and the operator state's copy, which never
// show those lists, leave them to a process that has already decoded.
QJsonObject collectHardwareInventory(DecodeFormatQuery decodeFormats = DecodeFormatQuery::OpenLibraries);

// The inventory's four counts alone: audio "outputCount" and "inputCount",
// video "displayCount" and "videoInputCount". The start record needs no
// more, and building the whole document for it held up every start.
struct HardwareCounts {
  int audioOutputs = 0;
  int audioInputs = 0;
  int videoDisplays = 0;
  int videoInputs = 0;
};
HardwareCounts collectHardwareCounts();

QJsonObject audioEndpointRecord(const QAudioDevice& device, bool isDefault);

// The "windows" section: the display paths, adapters and system facts of
// this machine with the signals made from them and from the endpoints.
QJsonObject collectWindowsInventory(const QJsonArray& outputs, const QJsonArray& inputs);
QJsonObject assembleWindowsInventory(const QJsonArray& displayPaths, const QJsonArray& adapters,
                                     const QJsonObject& system, const QJsonArray& outputs, const QJsonArray& inputs);

QJsonObject makeDeviceSignal(const QString& category, const QString& hardwareId, const QString& label,
                             const QString& mitigationType, const QString& mitigationNote,
                             std::optional<qint64> vendorId = std::nullopt,
                             std::optional<qint64> deviceId = std::nullopt);
QJsonArray displayDeviceSignals(const QJsonArray& displayPaths);
// The outputs' signals, then the inputs'.
QJsonArray audioDeviceSignals(const QJsonArray& outputs, const QJsonArray& inputs);
void appendEndpointSignals(QJsonArray& deviceSignals, const QJsonArray& endpoints, const QString& category,
                           const QString& note);

}  // namespace zarn::qtquick
