// Output without a sound device: every port plays into memory (and, when a
// path is set, a 32-bit float WAV file) on a simulated clock that takes 5 ms
// of audio per tick. Devices, refusals and device errors are injected, so
// tests see the same worker paths as with a real device. Thread-safe.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>

#include <set>

#include "audio/audio_output_port.h"

namespace zarn::audio {

class OfflineAudioOutputBackend : public AudioOutputBackend {
 public:
  struct Options {
    // Real milliseconds between two 5 ms steps of the simulated clock, and
    // between two pumps of the worker.
    int clockIntervalMilliseconds = 5;
    int pumpIntervalMilliseconds = 5;
    // A port that goes dry reports an underrun, as PulseAudio does.
    bool underrunErrorWhenIdle = true;
    // When set, the whole recording is written there at every port stop.
    QString wavPath;
    // The device clock follows the real one: each tick plays as much as the
    // real time since the last asks for (silence where a port ran dry or
    // was suspended), and every port is also mixed into one recording on
    // the real timeline since the backend was made (mixed()).
    bool realTimeMix = false;
  };

  OfflineAudioOutputBackend();
  explicit OfflineAudioOutputBackend(Options options);

  // Injected conditions.
  void setDevices(std::vector<AudioOutputDevice> devices);  // the first flagged default is the default
  void setUnsupportedSampleRates(std::set<int> rates);
  void setStartFails(bool fails);
  void setWriteFailsAfterBytes(qint64 bytes);  // -1: never
  void setErrorAfterBytes(PortError error, qint64 bytes);

  // What was played, as float samples of the last opened format.
  QByteArray played() const;
  qint64 playedBytes() const;
  QAudioFormat lastFormat() const;
  QByteArray lastDeviceId() const;
  int portsOpened() const;
  void clearPlayed();
  // The real-time mix, as float samples of its format (the first port's).
  QByteArray mixed() const;
  QAudioFormat mixedFormat() const;
  // Frames at `sampleRate` since the backend was made.
  qint64 realTimeFrame(int sampleRate) const;

  std::optional<AudioOutputDevice> defaultOutput() const override;
  std::vector<AudioOutputDevice> outputs() const override;
  bool supports(const AudioOutputDevice& device, const QAudioFormat& format) const override;
  AudioOutputPort* createPort(const AudioOutputDevice& device, const QAudioFormat& format, qint64 bufferBytes,
                              QObject* parent) override;
  int pumpIntervalMilliseconds() const override { return options_.pumpIntervalMilliseconds; }

  // Called by the ports.
  struct Faults {
    bool startFails = false;
    qint64 writeFailsAfterBytes = -1;
    PortError error = PortError::None;
    qint64 errorAfterBytes = -1;
  };
  Faults faults() const;
  void record(const char* data, qint64 length);
  void mix(const QAudioFormat& format, qint64 frame, const char* data, qint64 length);
  void portStopped();
  const Options& options() const { return options_; }

 private:
  Options options_;
  mutable QMutex mutex_;
  std::vector<AudioOutputDevice> devices_;
  std::set<int> unsupportedRates_;
  Faults faults_;
  QByteArray played_;
  QAudioFormat lastFormat_;
  QByteArray lastDeviceId_;
  int portsOpened_ = 0;
  QElapsedTimer clock_;
  QByteArray mixed_;
  QAudioFormat mixedFormat_;
};

// A 32-bit float WAV file of interleaved samples.
bool writeFloatWav(const QString& path, const QByteArray& samples, int sampleRate, int channels);

}  // namespace zarn::audio
