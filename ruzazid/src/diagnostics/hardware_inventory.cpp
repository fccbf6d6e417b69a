/*
 * Gathers audio endpoints, cameras, screens, decode formats and Windows facts into one JSON object
 * with audio, video and windows parts. collectHardwareInventory runs the device queries and hands
 * its endpoint records on to collectWindowsInventory, so both parts describe the same endpoints.
 * assembleWindowsInventory works purely on its arguments and derives a flat list of device
 * signals, each pairing a hardware identity with a kind of mitigation. collectHardwareCounts is
 * the short path that returns four totals without building any JSON.
 */
#include "diagnostics/hardware_inventory.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include "diagnostics/screen_inventory.h"
#include "platform/system_device_probes.h"
#include "platform/video_capture_devices.h"

namespace zarn::qtquick {

namespace {

// The default endpoint is recognized by its id. When the system has no default device, that id is
// empty, and no endpoint with an id of its own gets marked.
QJsonArray endpointRecords(const QList<QAudioDevice>& devices, const QAudioDevice& defaultDevice) {
  QJsonArray records;
  for (const QAudioDevice& device : devices) records.append(audioEndpointRecord(device, device.id() == defaultDevice.id()));
  return records;
}

}  // namespace

// Qt gives the id as bytes, which are turned into text for JSON. The rate and channel limits are
// the ones the device reports, not those of an open stream.
QJsonObject audioEndpointRecord(const QAudioDevice& device, bool isDefault) {
  return {{QStringLiteral("id"), QString::fromUtf8(device.id())},
          {QStringLiteral("name"), device.description()},
          {QStringLiteral("default"), isDefault},
          {QStringLiteral("minimumSampleRate"), device.minimumSampleRate()},
          {QStringLiteral("maximumSampleRate"), device.maximumSampleRate()},
          {QStringLiteral("minimumChannelCount"), device.minimumChannelCount()},
          {QStringLiteral("maximumChannelCount"), device.maximumChannelCount()}};
}

// An absent vendor or device id leaves its key out, while an id of 0 is still written, so a reader
// can tell unknown from zero.
QJsonObject makeDeviceSignal(const QString& category, const QString& hardwareId, const QString& label,
                             const QString& mitigationType, const QString& mitigationNote,
                             std::optional<qint64> vendorId, std::optional<qint64> deviceId) {
  QJsonObject deviceSignal{{QStringLiteral("category"), category},
                           {QStringLiteral("hardwareId"), hardwareId},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("mitigationType"), mitigationType},
                           {QStringLiteral("mitigationNote"), mitigationNote}};
  if (vendorId) deviceSignal.insert(QStringLiteral("vendorId"), *vendorId);
  if (deviceId) deviceSignal.insert(QStringLiteral("deviceId"), *deviceId);
  return deviceSignal;
}

QJsonArray displayDeviceSignals(const QJsonArray& displayPaths) {
  QJsonArray deviceSignals;
  for (const QJsonValue& value : displayPaths) {
    const QJsonObject path = value.toObject();
    const QString devicePath = path.value(QStringLiteral("monitorDevicePath")).toString();
    // Without a device path there is nothing to identify the monitor by, so the list of signals
    // can be shorter than the list of paths.
    if (devicePath.isEmpty()) continue;
    deviceSignals.append(makeDeviceSignal(
        QStringLiteral("display"), devicePath, path.value(QStringLiteral("monitorFriendlyName")).toString(),
        QStringLiteral("display-topology-or-fullscreen"),
        QStringLiteral("Use monitor path/category to target audience-window placement, fullscreen, refresh-rate, or "
                       "hot-plug fixes.")));
  }
  return deviceSignals;
}

// Appends to the caller's array, which lets outputs and inputs share one list in call order.
// Endpoints with an empty id are skipped, as they couldn't be targeted.
void appendEndpointSignals(QJsonArray& deviceSignals, const QJsonArray& endpoints, const QString& category,
                           const QString& note) {
  for (const QJsonValue& value : endpoints) {
    const QJsonObject endpoint = value.toObject();
    const QString id = endpoint.value(QStringLiteral("id")).toString();
    if (id.isEmpty()) continue;
    deviceSignals.append(makeDeviceSignal(category, id, endpoint.value(QStringLiteral("name")).toString(),
                                          QStringLiteral("audio-route-or-driver"), note));
  }
}

QJsonArray audioDeviceSignals(const QJsonArray& outputs, const QJsonArray& inputs) {
  QJsonArray deviceSignals;
  appendEndpointSignals(deviceSignals, outputs, QStringLiteral("audio-output"),
                        QStringLiteral("Use endpoint identity and category to target WASAPI/Qt route selection, "
                                       "sample-format fallback, or user-facing device guidance."));
  appendEndpointSignals(deviceSignals, inputs, QStringLiteral("audio-input"),
                        QStringLiteral("Use endpoint identity and category to target recording capability guidance "
                                       "without opening capture devices from diagnostics."));
  return deviceSignals;
}

QJsonObject assembleWindowsInventory(const QJsonArray& displayPaths, const QJsonArray& adapters,
                                     const QJsonObject& system, const QJsonArray& outputs, const QJsonArray& inputs) {
  // The order is displays, audio outputs, audio inputs, then graphics adapters. Unlike the others,
  // adapters aren't filtered by an empty id.
  QJsonArray deviceSignals = displayDeviceSignals(displayPaths);
  for (const QJsonValue& value : audioDeviceSignals(outputs, inputs)) deviceSignals.append(value);
  for (const QJsonValue& value : adapters) {
    const QJsonObject adapter = value.toObject();
    // The flag picks both the mitigation type and its note, so the two stay consistent. Both
    // numeric ids are passed for an adapter, so its signal has both keys, with 0 where the adapter
    // record lacks one.
    const bool software = adapter.value(QStringLiteral("software")).toBool();
    deviceSignals.append(makeDeviceSignal(
        QStringLiteral("gpu"), adapter.value(QStringLiteral("hardwareId")).toString(),
        adapter.value(QStringLiteral("description")).toString(),
        software ? QStringLiteral("graphics-backend") : QStringLiteral("gpu-driver-or-renderer"),
        software ? QStringLiteral("Software adapter detected; prefer renderer fallback and avoid "
                                  "hardware-acceleration-specific fixes.")
                 : QStringLiteral("Use vendor/device IDs to target graphics driver workarounds, renderer fallbacks, "
                                  "or Windows-specific app patches."),
        adapter.value(QStringLiteral("vendorId")).toInteger(), adapter.value(QStringLiteral("deviceId")).toInteger()));
  }
  // The source lists are published beside the signals derived from them, so entries that gave no
  // signal can still be seen.
  return {{QStringLiteral("apiBasis"),
           QStringLiteral("GetNativeSystemInfo, GlobalMemoryStatusEx, QueryDisplayConfig, DXGI, Qt audio endpoint IDs")},
          {QStringLiteral("system"), system},
          {QStringLiteral("activeDisplayPaths"), displayPaths},
          {QStringLiteral("gpuAdapters"), adapters},
          {QStringLiteral("deviceSignals"), deviceSignals}};
}

// Supplies the live display, adapter and system queries; the audio lists come from the caller and
// aren't enumerated again.
QJsonObject collectWindowsInventory(const QJsonArray& outputs, const QJsonArray& inputs) {
  return assembleWindowsInventory(queryActiveDisplayPaths(), queryGraphicsAdapters(), collectSystemFacts(), outputs,
                                  inputs);
}

QJsonObject collectHardwareInventory(DecodeFormatQuery decodeFormats) {
  // The defaults are fetched once and used twice: to mark the matching endpoint records and to
  // give the default names in the audio object.
  const QAudioDevice defaultOutput = QMediaDevices::defaultAudioOutput();
  const QAudioDevice defaultInput = QMediaDevices::defaultAudioInput();
  const QJsonArray outputs = endpointRecords(QMediaDevices::audioOutputs(), defaultOutput);
  const QJsonArray inputs = endpointRecords(QMediaDevices::audioInputs(), defaultInput);

  QJsonArray cameras;
  for (const VideoCaptureDevice& camera : videoCaptureDevices()) {
    cameras.append(QJsonObject{{QStringLiteral("id"), camera.id}, {QStringLiteral("name"), camera.name}});
  }
  const MediaDecodeFormats formats = mediaDecodeFormats(decodeFormats);
  const QJsonArray displays = screenInventoryJson(collectScreenInventory());

  // Multitrack recording publishes no capability report yet.
  const QJsonObject recording;
  // Counts are taken from the arrays themselves, so they agree with the lists published next to
  // them. hardwareDiagnosticsRows reads the counts, default names and decodedSinkFormat by these
  // exact keys.
  const QJsonObject audio{{QStringLiteral("outputCount"), outputs.size()},
                          {QStringLiteral("inputCount"), inputs.size()},
                          {QStringLiteral("defaultOutput"), defaultOutput.description()},
                          {QStringLiteral("defaultInput"), defaultInput.description()},
                          {QStringLiteral("outputs"), outputs},
                          {QStringLiteral("inputs"), inputs},
                          {QStringLiteral("decodedSinkFormat"), QStringLiteral("PCM float32")},
                          {QStringLiteral("recording"), recording},
                          {QStringLiteral("inputContainerFormats"),
                           QJsonArray{QStringLiteral("CDG+MP3"), QStringLiteral("MP3"), QStringLiteral("AAC-in-MP4"),
                                      QStringLiteral("MP4"), QStringLiteral("FFmpeg-supported media")}},
                          {QStringLiteral("decodeAudioCodecs"), QJsonArray::fromStringList(formats.audioCodecs)}};
  // The display count comes from the screen inventory, not from the active display paths in the
  // windows part, so the two lists needn't have the same length.
  const QJsonObject video{{QStringLiteral("displayCount"), displays.size()},
                          {QStringLiteral("videoInputCount"), cameras.size()},
                          {QStringLiteral("displays"), displays},
                          {QStringLiteral("inputs"), cameras},
                          {QStringLiteral("decodeFileFormats"), QJsonArray::fromStringList(formats.fileFormats)},
                          {QStringLiteral("decodeVideoCodecs"), QJsonArray::fromStringList(formats.videoCodecs)}};
  return {{QStringLiteral("audio"), audio},
          {QStringLiteral("video"), video},
          {QStringLiteral("windows"), collectWindowsInventory(outputs, inputs)}};
}

// Runs fresh device queries on each call. The values fill HardwareCounts by position: outputs,
// inputs, screens, cameras, so reordering its fields would silently swap them. The casts are
// needed because braces don't allow narrowing from Qt's wider size type.
HardwareCounts collectHardwareCounts() {
  return {static_cast<int>(QMediaDevices::audioOutputs().size()), static_cast<int>(QMediaDevices::audioInputs().size()),
          static_cast<int>(collectScreenInventory().size()), static_cast<int>(videoCaptureDevices().size())};
}

}  // namespace zarn::qtquick
