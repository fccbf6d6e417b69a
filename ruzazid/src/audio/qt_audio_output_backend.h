// Output through Qt Multimedia: QMediaDevices for the devices and QAudioSink
// in push mode for the port. Device ids are the platform's (PulseAudio sink
// names on Linux).
#pragma once

#include "audio/audio_output_port.h"

namespace zarn::audio {

class QtAudioOutputBackend : public AudioOutputBackend {
 public:
  std::optional<AudioOutputDevice> defaultOutput() const override;
  std::vector<AudioOutputDevice> outputs() const override;
  bool supports(const AudioOutputDevice& device, const QAudioFormat& format) const override;
  AudioOutputPort* createPort(const AudioOutputDevice& device, const QAudioFormat& format, qint64 bufferBytes,
                              QObject* parent) override;
};

}  // namespace zarn::audio
