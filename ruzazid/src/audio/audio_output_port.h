// Where a processed audio route writes: an output device opened in push
// mode. The route's worker sees only this interface, so the same worker
// plays through QAudioSink (QtAudioOutputBackend) or, in tests and offline
// renders, into memory or a WAV file on a simulated clock
// (OfflineAudioOutputBackend).
//
// A backend is shared by the routes and called from their output threads;
// its calls are thread-safe. A port lives on the thread that opened it.
#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zarn::audio {

struct AudioOutputDevice {
  QByteArray id;
  QString description;
  bool isDefault = false;
  int minimumSampleRate = 0, maximumSampleRate = 0;
  int minimumChannelCount = 0, maximumChannelCount = 0;
};

// The numbers of QAudio::State and QAudio::Error, which the route's
// diagnostic snapshot reports.
enum class PortState { Active = 0, Suspended = 1, Stopped = 2, Idle = 3 };
enum class PortError { None = 0, Open = 1, IO = 2, Underrun = 3, Fatal = 4 };

class AudioOutputPort : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~AudioOutputPort() override = default;

  // Starts push mode; false when no device results.
  virtual bool start() = 0;
  virtual void suspend() = 0;
  virtual void resume() = 0;
  virtual void stop() = 0;
  // Bytes accepted (possibly fewer than asked), or -1 on failure.
  virtual qint64 write(const char* data, qint64 length) = 0;
  virtual qint64 bytesFree() const = 0;
  virtual qint64 bufferSize() const = 0;
  virtual PortState state() const = 0;
  virtual PortError error() const = 0;
  virtual void setVolume(double volume) = 0;
  virtual double volume() const = 0;

 signals:
  void stateChanged(zarn::audio::PortState state);
};

class AudioOutputBackend {
 public:
  virtual ~AudioOutputBackend() = default;
  virtual std::optional<AudioOutputDevice> defaultOutput() const = 0;
  virtual std::vector<AudioOutputDevice> outputs() const = 0;
  virtual bool supports(const AudioOutputDevice& device, const QAudioFormat& format) const = 0;
  // A port on `device` for `format` with a buffer of `bufferBytes`, owned
  // by `parent`; nullptr when it cannot even be made.
  virtual AudioOutputPort* createPort(const AudioOutputDevice& device, const QAudioFormat& format,
                                      qint64 bufferBytes, QObject* parent) = 0;
  // How often the worker pumps, in real milliseconds.
  virtual int pumpIntervalMilliseconds() const { return 5; }
};

// The process's backend for routes made without one: QAudioSink unless a
// test installed another.
std::shared_ptr<AudioOutputBackend> defaultAudioOutputBackend();
void setDefaultAudioOutputBackend(std::shared_ptr<AudioOutputBackend> backend);

}  // namespace zarn::audio
