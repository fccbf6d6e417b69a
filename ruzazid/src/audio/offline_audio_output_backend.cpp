/*
 * Plays audio into memory on a timer instead of a sound device. A port accepts bytes up to its
 * capacity, and each timer tick takes some from the front, applies the volume and passes them to
 * the backend, which appends them to one recording shared by its ports. In real-time mode the
 * bytes are also added into a mix at their place on the backend's clock. Faults set on the backend
 * are read by the ports at each start and write. Stopping a port writes the recording to a file if
 * a path is set.
 */
#include "audio/offline_audio_output_backend.h"

#include <QMutexLocker>
#include <QSaveFile>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace zarn::audio {
namespace {

// Holds a plain reference to the backend, so the backend must outlive its ports. The states run
// from Stopped to Idle to Active, and back to Idle when the buffer is dry; Suspended keeps the
// buffer.
class OfflineAudioOutputPort : public AudioOutputPort {
 public:
  OfflineAudioOutputPort(OfflineAudioOutputBackend& backend, const QAudioFormat& format, qint64 bufferBytes,
                         QObject* parent)
      : AudioOutputPort(parent), backend_(backend), format_(format), capacity_(bufferBytes), clock_(new QTimer(this)) {
    clock_->setInterval(backend.options().clockIntervalMilliseconds);
    clock_->setTimerType(Qt::PreciseTimer);
    connect(clock_, &QTimer::timeout, this, [this] { tick(); });
    const qint64 frameBytes = format_.bytesPerFrame();
    // At 44100 Hz in stereo float this is 44100 * 5 / 1000 = 220 whole frames of 8 bytes, so 1760
    // bytes. The lower bound of one frame keeps very low rates moving.
    stepBytes_ = std::max<qint64>(frameBytes, format_.sampleRate() * 5 / 1000 * frameBytes);
  }
  ~OfflineAudioOutputPort() override {
    if (state_ != PortState::Stopped) backend_.portStopped();
  }

  bool start() override {
    if (backend_.faults().startFails) {
      error_ = PortError::Open;
      return false;
    }
    setState(PortState::Idle);
    cursorFrame_ = backend_.realTimeFrame(format_.sampleRate());
    clock_->start();
    return true;
  }
  void suspend() override {
    if (state_ == PortState::Active || state_ == PortState::Idle) setState(PortState::Suspended);
  }
  void resume() override {
    if (state_ == PortState::Suspended) setState(buffer_.isEmpty() ? PortState::Idle : PortState::Active);
  }
  // Unplayed bytes are dropped and do not reach the recording. A second call returns at once, so
  // the file isn't written again.
  void stop() override {
    if (state_ == PortState::Stopped) return;
    clock_->stop();
    buffer_.clear();
    setState(PortState::Stopped);
    backend_.portStopped();
  }
  qint64 write(const char* data, qint64 length) override {
    if (state_ == PortState::Stopped) return -1;
    const OfflineAudioOutputBackend::Faults faults = backend_.faults();
    // The limit is tested before the write, so the write that crosses it still succeeds: with a
    // limit of 1000 and room for writes of 800, two are taken and the third returns -1.
    if (faults.writeFailsAfterBytes >= 0 && written_ >= faults.writeFailsAfterBytes) return -1;
    const qint64 n = std::min(length, bytesFree());
    if (n <= 0) return 0;
    buffer_.append(data, n);
    written_ += n;
    // The injected error is set by the write that reaches the limit, which still returns its byte
    // count. Otherwise new data clears an earlier underrun.
    if (faults.error != PortError::None && faults.errorAfterBytes >= 0 && written_ >= faults.errorAfterBytes) {
      error_ = faults.error;
    } else if (error_ == PortError::Underrun) {
      error_ = PortError::None;
    }
    if (state_ == PortState::Idle) setState(PortState::Active);
    return n;
  }
  qint64 bytesFree() const override { return state_ == PortState::Stopped ? 0 : capacity_ - buffer_.size(); }
  qint64 bufferSize() const override { return capacity_; }
  PortState state() const override { return state_; }
  PortError error() const override { return error_; }
  void setVolume(double volume) override { volume_ = volume; }
  double volume() const override { return volume_; }

 private:
  void setState(PortState state) {
    if (state == state_) return;
    state_ = state;
    emit stateChanged(state);
  }
  // One step of the simulated device: 5 ms, or the real time since the last.
  void tick() {
    qint64 step = stepBytes_;
    const qint64 frameBytes = std::max(1, format_.bytesPerFrame());
    if (backend_.options().realTimeMix) {
      // With the cursor at 4800 and the clock at 105 ms, 48000 Hz gives frame 5040, so 240 frames
      // are due. If the buffer holds just 100, they are mixed at frame 4800 and the other 140 stay
      // silent, because the cursor moves to 5040 regardless.
      const qint64 due = backend_.realTimeFrame(format_.sampleRate()) - cursorFrame_;
      if (due <= 0) return;
      const qint64 start = cursorFrame_;
      cursorFrame_ += due;
      // The cursor has moved already, so time spent idle or suspended stays silent in the mix and
      // is not caught up later.
      if (state_ != PortState::Active) return;
      step = due * frameBytes;
      const qint64 n = std::min<qint64>(step, buffer_.size());
      if (n > 0) {
        QByteArray chunk = buffer_.left(n);
        applyVolume(chunk);
        backend_.record(chunk.constData(), n);
        backend_.mix(format_, start, chunk.constData(), n);
        buffer_.remove(0, n);
      }
      endStepIfDry();
      return;
    }
    if (state_ != PortState::Active) return;
    const qint64 n = std::min<qint64>(step, buffer_.size());
    if (n > 0) {
      QByteArray chunk = buffer_.left(n);
      applyVolume(chunk);
      backend_.record(chunk.constData(), n);
      buffer_.remove(0, n);
    }
    endStepIfDry();
  }
  // Scales in place, so both the recording and the mix carry the port's volume. The samples are
  // taken as floats, the one format supports() accepts.
  void applyVolume(QByteArray& chunk) const {
    if (volume_ == 1.0) return;
    auto* samples = reinterpret_cast<float*>(chunk.data());
    for (qint64 i = 0; i < chunk.size() / 4; ++i) samples[i] = static_cast<float>(samples[i] * volume_);
  }
  // Emptying the buffer exactly counts as dry too. The error is set before the state changes, so a
  // stateChanged handler can already read the underrun.
  void endStepIfDry() {
    if (!buffer_.isEmpty()) return;
    if (backend_.options().underrunErrorWhenIdle) error_ = PortError::Underrun;
    setState(PortState::Idle);
  }

  OfflineAudioOutputBackend& backend_;
  QAudioFormat format_;
  qint64 capacity_;
  QTimer* clock_;
  qint64 stepBytes_ = 0;
  qint64 cursorFrame_ = 0;
  QByteArray buffer_;
  // Counts accepted bytes over the port's whole life; stop() doesn't reset it, so the fault limits
  // don't start afresh.
  qint64 written_ = 0;
  PortState state_ = PortState::Stopped;
  PortError error_ = PortError::None;
  double volume_ = 1.0;
};

}  // namespace

// QSaveFile replaces the target only on commit(), so a failed open or write returns false and
// leaves an existing file as it was.
bool writeFloatWav(const QString& path, const QByteArray& samples, int sampleRate, int channels) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray head(44, '\0');
  char* h = head.data();
  const auto u32 = [](char* at, quint32 v) { qToLittleEndian(v, at); };
  const auto u16 = [](char* at, quint16 v) { qToLittleEndian(v, at); };
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the samples.
  u32(h + 4, static_cast<quint32>(36 + samples.size()));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  u32(h + 16, 16);
  // Format code 3 means IEEE float; 1 would be integer PCM.
  u16(h + 20, 3);
  u16(h + 22, static_cast<quint16>(channels));
  u32(h + 24, static_cast<quint32>(sampleRate));
  u32(h + 28, static_cast<quint32>(sampleRate * channels * 4));
  u16(h + 32, static_cast<quint16>(channels * 4));
  u16(h + 34, 32);
  std::memcpy(h + 36, "data", 4);
  u32(h + 40, static_cast<quint32>(samples.size()));
  return file.write(head) == head.size() && file.write(samples) == samples.size() && file.commit();
}

OfflineAudioOutputBackend::OfflineAudioOutputBackend() : OfflineAudioOutputBackend(Options{}) {}

OfflineAudioOutputBackend::OfflineAudioOutputBackend(Options options) : options_(std::move(options)) {
  // This is frame 0 of the timeline that realTimeFrame() counts and mix() writes to.
  clock_.start();
  AudioOutputDevice device;
  device.id = "offline";
  device.description = QStringLiteral("Offline output");
  device.isDefault = true;
  device.minimumSampleRate = 8000;
  device.maximumSampleRate = 384000;
  device.minimumChannelCount = 1;
  device.maximumChannelCount = 16;
  devices_.push_back(device);
}

void OfflineAudioOutputBackend::setDevices(std::vector<AudioOutputDevice> devices) {
  QMutexLocker lock(&mutex_);
  devices_ = std::move(devices);
}
void OfflineAudioOutputBackend::setUnsupportedSampleRates(std::set<int> rates) {
  QMutexLocker lock(&mutex_);
  unsupportedRates_ = std::move(rates);
}
void OfflineAudioOutputBackend::setStartFails(bool fails) {
  QMutexLocker lock(&mutex_);
  faults_.startFails = fails;
}
void OfflineAudioOutputBackend::setWriteFailsAfterBytes(qint64 bytes) {
  QMutexLocker lock(&mutex_);
  faults_.writeFailsAfterBytes = bytes;
}
void OfflineAudioOutputBackend::setErrorAfterBytes(PortError error, qint64 bytes) {
  QMutexLocker lock(&mutex_);
  faults_.error = error;
  faults_.errorAfterBytes = bytes;
}

QByteArray OfflineAudioOutputBackend::played() const {
  QMutexLocker lock(&mutex_);
  return played_;
}
qint64 OfflineAudioOutputBackend::playedBytes() const {
  QMutexLocker lock(&mutex_);
  return played_.size();
}
QAudioFormat OfflineAudioOutputBackend::lastFormat() const {
  QMutexLocker lock(&mutex_);
  return lastFormat_;
}
QByteArray OfflineAudioOutputBackend::lastDeviceId() const {
  QMutexLocker lock(&mutex_);
  return lastDeviceId_;
}
int OfflineAudioOutputBackend::portsOpened() const {
  QMutexLocker lock(&mutex_);
  return portsOpened_;
}
// Only the plain recording is emptied; the real-time mix stays.
void OfflineAudioOutputBackend::clearPlayed() {
  QMutexLocker lock(&mutex_);
  played_.clear();
}
OfflineAudioOutputBackend::Faults OfflineAudioOutputBackend::faults() const {
  QMutexLocker lock(&mutex_);
  return faults_;
}
void OfflineAudioOutputBackend::record(const char* data, qint64 length) {
  QMutexLocker lock(&mutex_);
  played_.append(data, length);
}
QByteArray OfflineAudioOutputBackend::mixed() const {
  QMutexLocker lock(&mutex_);
  return mixed_;
}
QAudioFormat OfflineAudioOutputBackend::mixedFormat() const {
  QMutexLocker lock(&mutex_);
  return mixedFormat_;
}
qint64 OfflineAudioOutputBackend::realTimeFrame(int sampleRate) const {
  return clock_.nsecsElapsed() * sampleRate / 1000000000;
}
void OfflineAudioOutputBackend::mix(const QAudioFormat& format, qint64 frame, const char* data, qint64 length) {
  QMutexLocker lock(&mutex_);
  // The first port's format sets the mix; audio in another format is left out rather than
  // converted.
  if (!mixedFormat_.isValid()) mixedFormat_ = format;
  if (format != mixedFormat_ || format.sampleFormat() != QAudioFormat::Float || frame < 0) return;
  const qint64 frameBytes = format.bytesPerFrame();
  const qint64 end = frame * frameBytes + length;
  // Zero bytes are float silence, so a gap since the last audio is filled as the mix grows. For
  // frame 480 with 8-byte frames and 1920 bytes of data, end is 3840 + 1920 = 5760.
  if (mixed_.size() < end) mixed_.append(QByteArray(end - mixed_.size(), '\0'));
  auto* into = reinterpret_cast<float*>(mixed_.data() + frame * frameBytes);
  const auto* from = reinterpret_cast<const float*>(data);
  // Adding lets overlapping ports sound together; the sum isn't clamped, so it can pass 1.0.
  for (qint64 i = 0; i < length / 4; ++i) into[i] += from[i];
}
void OfflineAudioOutputBackend::portStopped() {
  if (options_.wavPath.isEmpty()) return;
  // The lock covers the whole file write, so other ports wait at record() until it is done.
  QMutexLocker lock(&mutex_);
  writeFloatWav(options_.wavPath, played_, lastFormat_.sampleRate(), lastFormat_.channelCount());
}

std::optional<AudioOutputDevice> OfflineAudioOutputBackend::defaultOutput() const {
  QMutexLocker lock(&mutex_);
  for (const AudioOutputDevice& device : devices_) {
    if (device.isDefault) return device;
  }
  return std::nullopt;
}

std::vector<AudioOutputDevice> OfflineAudioOutputBackend::outputs() const {
  QMutexLocker lock(&mutex_);
  return devices_;
}

// The device is ignored: only the sample format and the refused rates decide.
bool OfflineAudioOutputBackend::supports(const AudioOutputDevice&, const QAudioFormat& format) const {
  QMutexLocker lock(&mutex_);
  return format.sampleFormat() == QAudioFormat::Float && !unsupportedRates_.count(format.sampleRate());
}

AudioOutputPort* OfflineAudioOutputBackend::createPort(const AudioOutputDevice& device, const QAudioFormat& format,
                                                       qint64 bufferBytes, QObject* parent) {
  {
    QMutexLocker lock(&mutex_);
    ++portsOpened_;
    lastFormat_ = format;
    lastDeviceId_ = device.id;
  }
  return new OfflineAudioOutputPort(*this, format, bufferBytes, parent);
}

}  // namespace zarn::audio
