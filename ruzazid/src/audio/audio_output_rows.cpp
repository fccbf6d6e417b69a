/*
 * Builds the device rows in one pass and then derives the displayed name from whichever row is
 * selected. An empty saved id selects the system default, a listed id selects its device, and an
 * unlisted id gets a row of its own, so at least one row is always selected.
 */
#include "audio/audio_output_rows.h"

#include <QVariantMap>

namespace zarn::audio {

AudioOutputChoice buildAudioOutputRows(const QString& chosenId, const std::optional<AudioOutputDevice>& defaultDevice,
                                       const std::vector<AudioOutputDevice>& devices) {
  AudioOutputChoice choice;
  choice.id = chosenId.trimmed();
  const QString systemDefault = QStringLiteral("System Default");
  choice.rows.append(QVariantMap{
      {QStringLiteral("id"), QString()},
      {QStringLiteral("title"), systemDefault},
      {QStringLiteral("detail"), defaultDevice ? QStringLiteral("Current: %1").arg(defaultDevice->description)
                                               : QStringLiteral("No default output detected")},
      {QStringLiteral("default"), true},
      {QStringLiteral("connected"), defaultDevice.has_value()},
      {QStringLiteral("selected"), choice.id.isEmpty()},
  });
  bool matched = false;
  for (const AudioOutputDevice& device : devices) {
    const QString id = QString::fromUtf8(device.id);
    const bool isDefault = defaultDevice && device.id == defaultDevice->id;
    // Without the empty check, a device with an empty id would be selected together with System
    // Default.
    const bool selected = !choice.id.isEmpty() && id == choice.id;
    matched = matched || selected;
    // A detail line reads, for example, "44100-48000 Hz, 1-2 channels; OS default".
    choice.rows.append(QVariantMap{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"),
         device.description.isEmpty() ? QStringLiteral("Audio Output") : device.description},
        {QStringLiteral("detail"), QStringLiteral("%1-%2 Hz, %3-%4 channels%5")
                                       .arg(device.minimumSampleRate)
                                       .arg(device.maximumSampleRate)
                                       .arg(device.minimumChannelCount)
                                       .arg(device.maximumChannelCount)
                                       .arg(isDefault ? QStringLiteral("; OS default") : QString())},
        {QStringLiteral("default"), isDefault},
        {QStringLiteral("connected"), !device.id.isEmpty()},
        {QStringLiteral("selected"), selected},
    });
  }
  // Keeps a saved choice visible while its device is unplugged, instead of showing the system
  // default as if the user had picked it.
  if (!choice.id.isEmpty() && !matched) {
    choice.rows.append(QVariantMap{
        {QStringLiteral("id"), choice.id},
        {QStringLiteral("title"), QStringLiteral("Saved output unavailable")},
        {QStringLiteral("detail"), QStringLiteral("Reconnect the device or choose System Default.")},
        {QStringLiteral("default"), false},
        {QStringLiteral("connected"), false},
        {QStringLiteral("selected"), true},
    });
  }
  choice.name = systemDefault;
  // The first selected row gives the name, so if two devices share the saved id, the earlier one
  // wins. The missing-device row names the choice "Saved output unavailable".
  for (const QVariant& row : choice.rows) {
    const QVariantMap map = row.toMap();
    if (map.value(QStringLiteral("selected")).toBool()) {
      const QString title = map.value(QStringLiteral("title")).toString();
      if (!title.isEmpty()) choice.name = title;
      break;
    }
  }
  return choice;
}

}  // namespace zarn::audio
