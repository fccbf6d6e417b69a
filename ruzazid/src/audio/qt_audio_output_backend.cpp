/*
 * Connects the port interface to Qt's audio classes. Devices are passed around as plain
 * descriptions and looked up again by id whenever a format is checked or a port is made, so one
 * that has gone is noticed then. A port hands its bytes to the QIODevice that the sink returns on
 * start, and passes on the sink's states and errors. One shared backend for the process is made on
 * first request unless another was set before.
 */
#include "audio/qt_audio_output_backend.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QMutex>

namespace zarn::audio {
namespace {

AudioOutputDevice describe(const QAudioDevice& device, const QByteArray& defaultId) {
  AudioOutputDevice d;
  d.id = device.id();
  d.description = device.description();
  // The empty test keeps a device without an id from matching when there is no default.
  d.isDefault = !defaultId.isEmpty() && device.id() == defaultId;
  d.minimumSampleRate = device.minimumSampleRate();
  d.maximumSampleRate = device.maximumSampleRate();
  d.minimumChannelCount = device.minimumChannelCount();
  d.maximumChannelCount = device.maximumChannelCount();
  return d;
}

QAudioDevice findDevice(const QByteArray& id) {
  for (const QAudioDevice& device : QMediaDevices::audioOutputs()) {
    if (device.id() == id) return device;
  }
  // The default is tried as well in case the list doesn't hold it; no match gives a null device,
  // which callers must test with isNull().
  const QAudioDevice fallback = QMediaDevices::defaultAudioOutput();
  return fallback.id() == id ? fallback : QAudioDevice();
}

class QtAudioOutputPort : public AudioOutputPort {
 public:
  QtAudioOutputPort(const QAudioDevice& device, const QAudioFormat& format, qint64 bufferBytes, QObject* parent)
      : AudioOutputPort(parent), sink_(new QAudioSink(device, format, this)) {
    sink_->setBufferSize(bufferBytes);
    // The cast relies on PortState having the same numeric values as QAudio::State; state() and
    // error() lean on the same match for their enums.
    connect(sink_, &QAudioSink::stateChanged, this,
            [this](QAudio::State state) { emit stateChanged(static_cast<PortState>(state)); });
  }
  ~QtAudioOutputPort() override { sink_->stop(); }

  bool start() override {
    device_ = sink_->start();
    return device_ != nullptr;
  }
  void suspend() override { sink_->suspend(); }
  void resume() override { sink_->resume(); }
  void stop() override {
    sink_->stop();
    // Without a device write() returns -1, so bytes aren't sent to a stopped sink.
    device_ = nullptr;
  }
  qint64 write(const char* data, qint64 length) override { return device_ ? device_->write(data, length) : -1; }
  qint64 bytesFree() const override { return sink_->bytesFree(); }
  qint64 bufferSize() const override { return sink_->bufferSize(); }
  PortState state() const override { return static_cast<PortState>(sink_->state()); }
  PortError error() const override { return static_cast<PortError>(sink_->error()); }
  void setVolume(double volume) override { sink_->setVolume(volume); }
  double volume() const override { return sink_->volume(); }

 private:
  QAudioSink* sink_;
  QIODevice* device_ = nullptr;
};

// Guards the slot below; both functions that touch it take this lock first, so two first callers
// can't each create a backend.
QMutex defaultBackendMutex;
std::shared_ptr<AudioOutputBackend>& defaultBackendSlot() {
  static std::shared_ptr<AudioOutputBackend> backend;
  return backend;
}

}  // namespace

std::optional<AudioOutputDevice> QtAudioOutputBackend::defaultOutput() const {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return std::nullopt;
  return describe(device, device.id());
}

std::vector<AudioOutputDevice> QtAudioOutputBackend::outputs() const {
  const QByteArray defaultId = QMediaDevices::defaultAudioOutput().id();
  std::vector<AudioOutputDevice> list;
  for (const QAudioDevice& device : QMediaDevices::audioOutputs()) list.push_back(describe(device, defaultId));
  return list;
}

bool QtAudioOutputBackend::supports(const AudioOutputDevice& device, const QAudioFormat& format) const {
  const QAudioDevice found = findDevice(device.id);
  return !found.isNull() && found.isFormatSupported(format);
}

AudioOutputPort* QtAudioOutputBackend::createPort(const AudioOutputDevice& device, const QAudioFormat& format,
                                                  qint64 bufferBytes, QObject* parent) {
  const QAudioDevice found = findDevice(device.id);
  if (found.isNull()) return nullptr;
  return new QtAudioOutputPort(found, format, bufferBytes, parent);
}

std::shared_ptr<AudioOutputBackend> defaultAudioOutputBackend() {
  QMutexLocker lock(&defaultBackendMutex);
  auto& slot = defaultBackendSlot();
  if (!slot) slot = std::make_shared<QtAudioOutputBackend>();
  return slot;
}

void setDefaultAudioOutputBackend(std::shared_ptr<AudioOutputBackend> backend) {
  QMutexLocker lock(&defaultBackendMutex);
  // Holders of the earlier backend keep it alive through their own pointers. A null backend
  // empties the slot, and the next request makes a new Qt one.
  defaultBackendSlot() = std::move(backend);
}

}  // namespace zarn::audio
