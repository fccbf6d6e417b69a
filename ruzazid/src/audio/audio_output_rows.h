// The rows of the output device choice: the system default first, then
// every device the platform lists, then a saved device that is missing.
#pragma once

#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

#include "audio/audio_output_port.h"

namespace zarn::audio {

struct AudioOutputChoice {
  QString id;    // trimmed
  QString name;  // title of the selected row
  QVariantList rows;
};

AudioOutputChoice buildAudioOutputRows(const QString& chosenId, const std::optional<AudioOutputDevice>& defaultDevice,
                                       const std::vector<AudioOutputDevice>& devices);

}  // namespace zarn::audio
